#pragma once

#include <cstdint>

#include "cli/command_line.h"
#include "extract/block_buffers.h"
#include "extract/sample_text.h"
#include "rec2txt/error.h"
#include "rec2txt/recording.h"

// What both passes share for the whole run.
struct RunState {
    const UserSelections& selections;
    const rec2txt::Recording& recording;
    BlockBuffers& buffers;
    const char* outputPath;
    std::uint64_t samplesToSend = 0;   // added up by the counting pass
    std::uint64_t samplesWritten = 0;  // sample lines of the writing pass
    SampleText output;                 // opened by the writing pass at its start block
};

enum class PassKind { counting, writing };

// What a pass leaves for the final statistics.
struct PassTotals {
    std::int64_t blockCount = 0;   // read attempts
    std::int64_t samplesRead = 0;  // decoded samples, all channels
};

// Reads the data blocks from the first until the end of the data, a bad
// block or the end of the selection. The counting pass adds up
// samplesToSend; the writing pass writes the sample text file. Fails, after
// its message, when a failure of the sample text file or a failed read of
// the recording ends the run.
[[nodiscard]] rec2txt::Status runPass(RunState& run, PassKind kind, PassTotals& totals);
