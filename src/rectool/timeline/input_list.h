#pragma once

#include <optional>
#include <string>
#include <vector>

// The recordings a command names: paths, "@LIST" (a file of paths, one a
// line, blank lines ignored; "./@x" names a file whose name begins with
// @), directories (the regular .rec files directly in them, by name), and
// "-" for standard input, at most once.

namespace rectool {

// Nothing, after a message on standard error, for a list that cannot be
// read, a directory without recordings, "-" given twice, or lists that
// name no recording at all.
[[nodiscard]] std::optional<std::vector<std::string>> expandInputs(
    const std::vector<std::string>& operands);

}  // namespace rectool
