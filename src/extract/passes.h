#pragma once

#include <cstdint>

#include "cli/command_line.h"
#include "extract/block_buffers.h"
#include "extract/block_list.h"
#include "extract/sample_text.h"
#include "rec2txt/converter/tick_pass.h"
#include "rec2txt/converter/tick_window.h"
#include "rec2txt/error.h"
#include "rec2txt/recording.h"

// What both passes share for the whole run.
struct RunState {
    const UserSelections& selections;
    const rec2txt::Recording& recording;
    BlockBuffers& buffers;
    const char* outputPath;
    unsigned threads = 0;              // of the writing pass; 0: every usable CPU
    std::uint64_t samplesToSend = 0;   // added up by the counting pass
    std::uint64_t samplesWritten = 0;  // sample lines of the writing pass
    SampleText output;                 // opened by the writing pass at its start block
    BlockList blocks;                  // the counting pass's, for the writing pass
};

// What a pass leaves for the final statistics.
struct PassTotals {
    std::int64_t blockCount = 0;   // read attempts
    std::int64_t samplesRead = 0;  // decoded samples, all channels
};

// The window of the user's selections.
[[nodiscard]] rec2txt::TickWindow windowOf(const UserSelections& selections);

// What a pass has read so far.
[[nodiscard]] PassTotals totalsOf(const rec2txt::TickPass& pass);

// Both passes read the data blocks from the first until the end of the
// data, a bad block or the end of the selection, and report what they meet
// on the way. Each fails, after its message, when a failed read of the
// recording or (writing) a failure of the sample text file ends the run.

// Adds up samplesToSend, and lists the blocks it takes.
[[nodiscard]] rec2txt::Status runCountingPass(RunState& run, PassTotals& totals);

// Writes the sample text file: blocks are decoded and formatted on
// run.threads threads, and written in file order.
[[nodiscard]] rec2txt::Status runWritingPass(RunState& run, PassTotals& totals);
