#pragma once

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

class StringSink final : public Sink {
  public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace rectool
