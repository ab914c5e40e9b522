/*
 * Turns roff source into printed text in one pass from left to right, copying plain characters and
 * replacing each backslash escape from a fixed table.
 */
#include "docs/manual_page.h"

#include <stdexcept>
#include <utility>
#include <vector>

std::string unescapeRoff(const std::string& roff, const std::string& where) {
    static const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ha", "^"}, {"\\&", ""},
        {"\\fB", ""}, {"\\fI", ""},  {"\\fR", ""},   {"\\fP", ""},    {"\\ ", " "},   {"\\~", " "},
    };
    std::string text;
    for (std::size_t at = 0; at < roff.size();) {
        if (roff[at] != '\\') {
            text += roff[at++];
            continue;
        }
        bool known = false;
        // The first match wins, so an escape that begins another must stand after the longer one.
        // Replacements are not scanned again: the backslash from \e starts no new escape.
        for (const auto& [escape, printed] : escapes) {
            if (roff.compare(at, escape.size(), escape) == 0) {
                text += printed;
                at += escape.size();
                known = true;
                break;
            }
        }
        if (!known) {
            throw std::runtime_error("unknown roff escape in " + where + ": " + roff.substr(at));
        }
    }
    return text;
}
