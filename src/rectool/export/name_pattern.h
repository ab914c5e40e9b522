#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Names made of a pattern: literal text and placeholders such as {channel}
// or {year}, with {{ and }} for braces. A command knows its placeholders;
// any other is refused with the list of the known ones, so that a mistyped
// placeholder never ends up in a file's name.

namespace rectool {

class NamePattern {
  public:
    // The pattern, with `known` the names of its placeholders without their
    // braces. Nothing, and why, for an unknown placeholder or a lone brace.
    [[nodiscard]] static std::optional<NamePattern> parse(std::string_view pattern,
                                                          std::span<const std::string_view> known,
                                                          std::string& why);

    // A name without placeholders, braces and all.
    [[nodiscard]] static NamePattern literal(std::string_view name);

    // Whether the placeholder `known[field]` occurs.
    [[nodiscard]] bool has(std::size_t field) const;
    // The name, values[i] standing for known[i].
    [[nodiscard]] std::string expand(std::span<const std::string> values) const;
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    struct Piece {
        std::string literal;
        std::optional<std::size_t> field;
    };
    std::string text_;
    std::vector<Piece> pieces_;
};

// The text with its braces doubled, for a pattern that names it.
[[nodiscard]] std::string escapedBraces(std::string_view text);

// "{network}, {station}, ..." of the names.
[[nodiscard]] std::string placeholderList(std::span<const std::string_view> known);

}  // namespace rectool
