/*
 * Turns a pattern into pieces, each some literal text followed by at most one placeholder, which
 * is kept as its index into the caller's list of known names. Parsing is one scan from left to
 * right that stops at the first error; expanding joins each piece's text with the value at its
 * index. Names and values are tied by position alone, so both lists need the same order.
 */
#include "rectool/export/name_pattern.h"

#include <algorithm>

#include "rectool/output/messages.h"

namespace rectool {

std::string placeholderList(std::span<const std::string_view> known) {
    std::string list;
    for (const std::string_view name : known) {
        list += joined(list.empty() ? "" : ", ", "{", name, "}");
    }
    return list;
}

std::optional<NamePattern> NamePattern::parse(std::string_view pattern,
                                              std::span<const std::string_view> known,
                                              std::string& why) {
    NamePattern parsed;
    parsed.text_ = pattern;
    std::string literal;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        // Doubled braces are tested first, so {{year}} reads as the text {year}, while in {year}}}
        // the first } closes the placeholder and the other two make one brace.
        const bool doubled = at + 1 < pattern.size() && pattern[at + 1] == c;
        if ((c == '{' || c == '}') && doubled) {
            literal += c;
            ++at;
            continue;
        }
        if (c == '}') {
            why = "a } stands alone; write }} for a brace";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        const std::size_t close = pattern.find('}', at);
        if (close == std::string_view::npos) {
            why = "a { is not closed; write {{ for a brace";
            return std::nullopt;
        }
        const std::string_view name = pattern.substr(at + 1, close - at - 1);
        const auto found = std::find(known.begin(), known.end(), name);
        if (found == known.end()) {
            why = joined("{", name, "} is no placeholder; the known ones are ",
                         placeholderList(known));
            return std::nullopt;
        }
        // The text before the placeholder goes with it, empty when two placeholders touch; clear()
        // is needed because a moved-from string's content is unspecified.
        parsed.pieces_.push_back(
            {std::move(literal), static_cast<std::size_t>(found - known.begin())});
        literal.clear();
        at = close;
    }
    if (!literal.empty()) {
        parsed.pieces_.push_back({std::move(literal), std::nullopt});
    }
    return parsed;
}

NamePattern NamePattern::literal(std::string_view name) {
    NamePattern pattern;
    // text_ takes the doubled form, so that parsing it again gives this same name; the piece holds
    // the name itself.
    pattern.text_ = escapedBraces(name);
    if (!name.empty()) {
        pattern.pieces_.push_back({std::string(name), std::nullopt});
    }
    return pattern;
}

std::string escapedBraces(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        escaped += c;
        if (c == '{' || c == '}') {
            escaped += c;
        }
    }
    return escaped;
}

bool NamePattern::has(std::size_t field) const {
    return std::any_of(pieces_.begin(), pieces_.end(),
                       [field](const Piece& piece) { return piece.field == field; });
}

std::string NamePattern::expand(std::span<const std::string> values) const {
    std::string name;
    for (const Piece& piece : pieces_) {
        name += piece.literal;
        if (piece.field) {
            // The index is not checked: values needs an entry for every placeholder the pattern
            // uses.
            name += values[*piece.field];
        }
    }
    return name;
}

}  // namespace rectool
