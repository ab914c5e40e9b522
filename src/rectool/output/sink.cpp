/*
 * Formats one printf-style line and hands it to a Sink in a single write, line end included.
 * writeLine packs its arguments for writeLineOf; when formatting fails, nothing is written.
 */
#include "rectool/output/sink.h"

#include <cstdarg>
#include <cstdio>

namespace rectool {

void writeLine(Sink& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLineOf(out, format, args);
    va_end(args);
}

void writeLineOf(Sink& out, const char* format, std::va_list args) {
    char text[512];
    va_list again;
    // The first vsnprintf uses args up, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) {
        va_end(again);
        return;
    }
    const auto size = static_cast<std::size_t>(length);
    if (size < sizeof text) {
        va_end(again);
        // The line end replaces the terminating null: 511 characters still fit here.
        text[size] = '\n';
        out.write(std::string_view(text, size + 1));
        return;
    }
    // A long path or list: made again at its length.
    std::string line(size + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.back() = '\n';
    out.write(line);
}

}  // namespace rectool
