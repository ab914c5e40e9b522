#pragma once

// The page's style sheet and its script, written into it whole.

namespace rectool {

extern const char* const kPageStyle;
extern const char* const kPageScript;

}  // namespace rectool
