#pragma once

#include <cstdint>
#include <string>

namespace rectool {

// A length of time as "1 d 02:03:04.005", days only when there are any.
[[nodiscard]] std::string durationText(std::int64_t ms);

}  // namespace rectool
