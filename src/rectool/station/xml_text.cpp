/*
 * Escapes in a single pass over the bytes, so the ampersand of a reference just written is not
 * escaped again; a text that is already escaped would be, and must not be passed.
 */
#include "rectool/station/xml_text.h"

namespace rectool {

std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            // Single quotes and the bytes of UTF-8 sequences pass through unchanged.
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace rectool
