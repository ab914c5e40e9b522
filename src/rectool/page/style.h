#pragma once

// The page's style sheet and its script, written into it whole.

namespace rectool {

extern const char* const kPageStyle;
extern const char* const kPageScript;

// What the page of a timeline of several recordings adds: the style of
// its coverage bars and tables, and the script that keeps the bars in the
// view the plots zoom to.
extern const char* const kTimelineStyle;
extern const char* const kTimelineScript;

}  // namespace rectool
