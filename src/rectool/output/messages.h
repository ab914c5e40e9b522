#pragma once

#include <string>
#include <string_view>

#include "rec2txt/error.h"

namespace rectool {

// What went wrong, with the system's reason where there is one:
// "cannot be opened: No such file or directory".
[[nodiscard]] std::string describeFailure(const rec2txt::Status& status);

// The parts one after another; what `"text" + std::to_string(n)` would give,
// without the copies (and the false warnings of g++ 12 about them).
template <typename... Parts>
[[nodiscard]] std::string joined(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

}  // namespace rectool
