/*
 * Picks a likely intended name by edit distance, computed over word prefixes with three rolling
 * rows in place of the full table.
 */
#include "toolkit/closest_name.h"

#include <algorithm>

namespace toolkit {

namespace {

constexpr std::size_t kMostEdits = 2;

}  // namespace

std::size_t editDistance(std::string_view a, std::string_view b) {
    // Rows of the table of distances between the prefixes: two back, one
    // back and this one, for the swap of neighbours.
    std::vector<std::size_t> before(b.size() + 1);
    std::vector<std::size_t> last(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + changed});
            // For "ab" and "ba" the swap costs before[0] + 1 = 1, where two changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        // After both swaps row holds the oldest values, which the next pass overwrites in full.
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

std::optional<std::string> closestName(std::string_view word,
                                       const std::vector<std::string>& names) {
    std::optional<std::string> found;
    for (const std::string& name : names) {
        // An exact match is skipped, not returned, so the word itself is never suggested.
        if (name == word || editDistance(word, name) > kMostEdits) {
            continue;
        }
        // Two different names in reach give nothing, even at distances 1 and 2; a repeated name is
        // no rival.
        if (found && *found != name) {
            return std::nullopt;
        }
        found = name;
    }
    return found;
}

}  // namespace toolkit
