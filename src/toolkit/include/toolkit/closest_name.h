#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// The edits that turn one word into another: a letter put in, taken out,
// changed, or two neighbours swapped.
[[nodiscard]] std::size_t editDistance(std::string_view a, std::string_view b);

// The one name within two edits of a mistyped word, for "did you mean";
// nothing when none is, or more than one.
[[nodiscard]] std::optional<std::string> closestName(std::string_view word,
                                                     const std::vector<std::string>& names);

}  // namespace toolkit
