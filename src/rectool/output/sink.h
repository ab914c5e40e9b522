#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

// Where a report or a page is written, piece by piece, so that none is
// ever held whole in memory.

namespace rectool {

class Sink {
  public:
    virtual ~Sink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// printf-style, with one line end added; any length.
[[gnu::format(printf, 2, 3)]] void writeLine(Sink& out, const char* format, ...);
[[gnu::format(printf, 2, 0)]] void writeLineOf(Sink& out, const char* format, std::va_list args);

class StringSink final : public Sink {
  public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace rectool
