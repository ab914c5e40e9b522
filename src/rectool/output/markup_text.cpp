/*
 * Copies text byte by byte and puts a reference in place of each character that HTML or XML would
 * take as its own.
 */
#include "rectool/output/markup_text.h"

namespace rectool {

namespace {

// Null means that the character stands as it is.
const char* referenceOf(char c, bool lineBreaks) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\n':
            return lineBreaks ? "&#10;" : nullptr;
        case '\r':
            return lineBreaks ? "&#13;" : nullptr;
        case '\t':
            return lineBreaks ? "&#9;" : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

std::string markupEscaped(std::string_view text, bool lineBreaks) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the ampersand of a reference is not escaped again.
    for (const char c : text) {
        const char* reference = referenceOf(c, lineBreaks);
        if (reference != nullptr) {
            out += reference;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace rectool
