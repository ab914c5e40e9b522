#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/report.h"
#include "rectool/export/run/export_plan.h"

// One continuous segment held in memory, as the Python module's
// Segment.write writes it as miniSEED or SAC: the station matched and the
// format's options checked as an export plans them, with rectool's
// messages, and refused before anything is written.

namespace rectool {

// One continuous segment: row i holds the samples of instant
// startMs + i * msPerSample, one a channel.
struct SegmentSamples {
    rec2txt::UnixMs startMs = 0;
    std::span<const std::int16_t> rows;  // interleaved
    std::vector<std::int32_t> channels;  // the number of each column, from 1
    std::int32_t sampleRate = 0;         // 1 to 1000
    std::int32_t msPerSample = 0;
    // The channels of the recording it was read from, which a station
    // file's channels are matched with; 0: the highest of channels.
    std::int32_t numChannels = 0;
};

// Writes the segment as its {segment} 1; no output may be one of the files
// open at the descriptors in `recordings`. Returns 0, or 1 after a refusal
// or a failure.
[[nodiscard]] int runSegmentExport(const SegmentSamples& segment, const FieldExport& request,
                                   const std::vector<int>& recordings, ExportReport& report);

}  // namespace rectool
