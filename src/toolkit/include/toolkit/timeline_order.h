#pragma once

#include <optional>
#include <string_view>

#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/timeline.h"

// The rules that put the recordings of one recorder on one timeline, for
// rectool and the Python module alike: which recordings may share it, and
// the order they take on it.

namespace toolkit {

// The full time of a recording's first good block, as a walk past damage
// finds it (a check id alone does not make a block good); none for a
// recording without a good block. A pipe keeps what was looked at for its
// walk, and is not searched past a bad first block: its first info block
// alone is looked at. The header must have no problems.
[[nodiscard]] rec2txt::Result<std::optional<rec2txt::UnixMs>> firstFullTime(
    const rec2txt::Recording& recording);

// Recordings of one timeline agree in their channels and sample rate.
[[nodiscard]] bool sameTimelineShape(const rec2txt::FileHeader& a, const rec2txt::FileHeader& b);

// A recording's place on the timeline.
struct TimelinePlace {
    std::optional<rec2txt::UnixMs> firstTime;
    std::string_view path;
};

// Ordered by first full time, equal ones by name (byte by byte), and
// recordings without a good block last.
[[nodiscard]] bool comesBefore(const TimelinePlace& a, const TimelinePlace& b);

}  // namespace toolkit
