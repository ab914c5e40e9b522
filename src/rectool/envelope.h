#pragma once

#include <cstdint>
#include <vector>

#include "rec2txt/recording.h"
#include "rectool/block_walk.h"

// The min/max envelope of every channel over a stretch of time, in a fixed
// number of columns whatever the recording's length.

namespace rectool {

struct Column {
    std::int16_t min = 0;
    std::int16_t max = 0;
    bool any = false;
};

struct Envelope {
    UnixMs start = 0;
    UnixMs end = 0;  // exclusive
    std::int32_t columns = 0;
    std::vector<std::vector<Column>> channels;  // [channel - 1][column]

    // The column of instant t, clamped to the envelope.
    [[nodiscard]] std::int32_t columnOf(UnixMs t) const;
};

inline constexpr std::int32_t kMostColumns = 2000;

// Reads the recording once more, from start to end, into at most
// kMostColumns columns (fewer when there are fewer samples).
[[nodiscard]] Envelope envelopeOf(const rec2txt::Recording& recording, UnixMs start, UnixMs end,
                                  std::uint64_t samplesPerChannel);

}  // namespace rectool
