#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "rectool/summary.h"

namespace rectool {

// Raised whenever a key is removed or changes meaning; new keys leave it.
inline constexpr int kJsonFormatVersion = 1;

struct JsonReportOptions {
    bool blocks = false;  // the per-block list, under "block_list"
};

[[nodiscard]] nlohmann::ordered_json jsonRecording(const Summary& summary, int status,
                                                   const JsonReportOptions& options);

// The whole run: {"format_version": 1, "recordings": [...]}.
[[nodiscard]] nlohmann::ordered_json jsonDocument(std::vector<nlohmann::ordered_json> recordings);

}  // namespace rectool
