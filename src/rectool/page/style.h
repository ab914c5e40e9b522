#pragma once

// The page's style sheet, written into it whole.

namespace rectool {

extern const char* const kPageStyle;

// What the page of a timeline of several recordings adds: the style of
// its coverage bars and tables.
extern const char* const kTimelineStyle;

}  // namespace rectool
