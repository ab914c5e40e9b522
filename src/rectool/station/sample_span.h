#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"
#include "rectool/station/station.h"

// Where the recordings' samples end, found before anything is written
// when a station file's epochs end and must be checked against it: one
// pass over the blocks' info, going on past damage, without a sample
// decoded.

namespace rectool {

struct RecordingSet;

// The instants of the first and the last sample of recordings; none when
// no block holds a sample.
struct SampleSpan {
    std::optional<rec2txt::UnixMs> first;
    std::optional<rec2txt::UnixMs> last;
};

// The span of the set's recordings. Nothing, with the whole message, when
// one of them is read once (a pipe), or reading failed.
[[nodiscard]] std::optional<SampleSpan> sampleSpanOf(RecordingSet& set, std::string& why);

// The instant of its last sample (of its first block's start when none
// holds a sample).
[[nodiscard]] std::optional<rec2txt::UnixMs> lastSampleOf(RecordingSet& set, std::string& why);

// The same for one open recording at path.
[[nodiscard]] std::optional<rec2txt::UnixMs> lastSampleOf(const std::string& path,
                                                          const rec2txt::Recording& recording,
                                                          std::string& why);

// The set's header and first time, with the channels, and lastSampleOf
// to find its end; the set lives longer than what is returned.
[[nodiscard]] DescribedRecordings describedSet(RecordingSet& set,
                                               const std::vector<std::int32_t>& channels);

// The same of one open recording at path, which lives longer than what
// is returned.
[[nodiscard]] DescribedRecordings describedRecording(const std::string& path,
                                                     const rec2txt::Recording& recording,
                                                     const std::vector<std::int32_t>& channels);

// The same with the instant of its first sample known already.
[[nodiscard]] DescribedRecordings describedRecording(const std::string& path,
                                                     const rec2txt::Recording& recording,
                                                     const std::vector<std::int32_t>& channels,
                                                     std::optional<rec2txt::UnixMs> first);

// All channels of the set.
[[nodiscard]] std::vector<std::int32_t> allChannels(std::int32_t numChannels);

}  // namespace rectool
