#pragma once

#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <span>

#include "scan.h"

// Decodes the samples of blocks that a scan found straight into the arrays
// that hold them, on several threads.

namespace rectool {

// Samples of one block, the rows `samples` of the channels asked for, into
// `data` (rows of the channels, in the order asked for) and their instants
// into `times` (ms since 1970).
struct DecodeJob {
    const ScannedBlock* block = nullptr;
    rec2txt::SampleRange samples{};
    std::int16_t* data = nullptr;
    std::int64_t* times = nullptr;
};

// The processors this process may run on.
[[nodiscard]] unsigned availableProcessors();

// threads 0: one a processor. Fails with readFailed, or recordingChanged
// when a block no longer is what the scan found.
[[nodiscard]] rec2txt::Status decodeBlocks(const rec2txt::Recording& recording,
                                           std::span<const DecodeJob> jobs,
                                           std::span<const std::int32_t> channels,
                                           unsigned threads);

}  // namespace rectool
