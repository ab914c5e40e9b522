#pragma once

#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <span>

#include "timeline_scan.h"

// Decodes the samples of blocks that a scan found straight into the arrays
// that hold them, on several threads.

namespace recpy {

// Samples of one block, the rows `samples` of the channels asked for, into
// `data` (rows of the channels, in the order asked for) and their instants
// into `times` (ms since 1970).
struct DecodeJob {
    const ScannedBlock* block = nullptr;
    rec2txt::SampleRange samples{};
    std::int16_t* data = nullptr;
    std::int64_t* times = nullptr;
};

// threads 0: one a usable processor. Each block is read whole in one read,
// at its offset. Fails with readFailed, outOfMemory, or recordingChanged
// when a block no longer is what the scan found.
[[nodiscard]] rec2txt::Status decodeBlocks(const rec2txt::Recording& recording,
                                           std::span<const DecodeJob> jobs,
                                           std::span<const std::int32_t> channels,
                                           unsigned threads);

}  // namespace recpy
