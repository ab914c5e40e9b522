// rectool/export/run: an export of any format, run. Uses the formats and what they use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/recording.h"
#include "rectool/export/options.h"
#include "rectool/export/report.h"
#include "rectool/export/station_codes.h"
#include "rectool/timeline/window.h"

// A miniSEED or SAC export: of a recording, as `rectool export --format
// mseed|sac` and the Python module's Recording.write run it, or of one
// continuous segment held in memory, as its Segment.write runs it. Both
// check the codes and the format's options first, with rectool's messages,
// and refuse before anything is written.

namespace rectool {

struct FieldExport {
    ExportFormat format = ExportFormat::mseed;  // mseed or sac
    CodeOptions codes;
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int64_t recordLength = 4096;
    // mseed: the file, or "-" for standard output; sac: the pattern that
    // names the files.
    std::string output;
    unsigned threads = 0;  // that pack or take out samples; 0: one per CPU
};

struct RecordingSet;

// The channels (counted from 1, checked against the recordings) of the
// samples in the window, over the recordings of a set as one timeline.
// Returns the exit status: 0, 1 after a refusal or a failure, 2 after
// damage, bytes after the last block or recordings left out.
[[nodiscard]] int runFieldExport(RecordingSet& set, const std::vector<std::int32_t>& channels,
                                 const FieldExport& request, const WindowTexts& window,
                                 bool salvage, bool progress, ExportReport& report);

// One continuous segment: row i holds the samples of instant
// startMs + i * msPerSample, one a channel.
struct SegmentSamples {
    rec2txt::UnixMs startMs = 0;
    std::span<const std::int16_t> rows;  // interleaved
    std::vector<std::int32_t> channels;  // the number of each column, from 1
    std::int32_t sampleRate = 0;         // 1 to 1000
    std::int32_t msPerSample = 0;
};

// Writes the segment as its {segment} 1; no output may be one of the files
// open at the descriptors in `recordings`. Returns 0, or 1 after a refusal
// or a failure.
[[nodiscard]] int runSegmentExport(const SegmentSamples& segment, const FieldExport& request,
                                   const std::vector<int>& recordings, ExportReport& report);

}  // namespace rectool
