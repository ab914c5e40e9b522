/*
 * Turns text and bytes into forms that can stand inside the page's markup and scripts. The text
 * functions return new strings, while the base64 writer sends its output to the Sink in pieces, so
 * that large data is never held whole in encoded form.
 */
#include "rectool/page/html_text.h"

#include <cstdarg>
#include <cstdio>

#include "rectool/output/markup_text.h"

namespace rectool {

std::string escape(const std::string& text) {
    return markupEscaped(text);
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || c == '<') {
            // u is unsigned, so the bytes of UTF-8 text, 0x80 and up, pass through unchanged
            // instead of counting as negative and being escaped.
            out += format("\\u%04x", u);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string format(const char* pattern, ...) {
    // Longer results are cut to 511 characters, so this suits short pieces only.
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

void writeBase64(std::span<const std::uint8_t> bytes, Sink& out) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string piece;
    piece.reserve(4096 + 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
        piece += kAlphabet[v >> 18];
        piece += kAlphabet[(v >> 12) & 63U];
        piece += kAlphabet[(v >> 6) & 63U];
        piece += kAlphabet[v & 63U];
        // Each round adds four characters, so a piece is written at exactly 4096 and the reserve
        // is never outgrown.
        if (piece.size() >= 4096) {
            out.write(piece);
            piece.clear();
        }
    }
    // One byte left gives two characters and two give three: 0xFF alone becomes "_w".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            v |= std::uint32_t{bytes[i + 1]} << 8;
        }
        piece += kAlphabet[v >> 18];
        piece += kAlphabet[(v >> 12) & 63U];
        if (rest == 2) {
            piece += kAlphabet[(v >> 6) & 63U];
        }
    }
    out.write(piece);
}

}  // namespace rectool
