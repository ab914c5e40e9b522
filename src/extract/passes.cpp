/*
 * Runs the first of the two passes, which steps through the blocks without their payloads to learn
 * how many samples the selection holds. Each taken block adds to the total in the run state and is
 * offered to the block list that the writing pass uses.
 */
#include "extract/passes.h"

#include <cstdio>

#include "extract/header_phase.h"
#include "extract/messages.h"
#include "rec2txt/converter/tick_pass.h"

rec2txt::TickWindow windowOf(const UserSelections& selections) {
    return {selections.startTime, selections.endTime};
}

PassTotals totalsOf(const rec2txt::TickPass& pass) {
    return {pass.blocksRead(), pass.samplesRead()};
}

// The counting pass adds up the samples of every block at or after the start.
rec2txt::Status runCountingPass(RunState& run, PassTotals& totals) {
    rec2txt::TickPass pass(run.recording, storageOf(run.buffers), windowOf(run.selections),
                           rec2txt::TakenPayloads::skipped);
    for (;;) {
        const rec2txt::TickStep step = pass.next();
        // Set before the step is judged, so the totals are current whichever way the pass ends.
        totals = totalsOf(pass);
        switch (step) {
            case rec2txt::TickStep::taken:
                run.samplesToSend += static_cast<std::uint64_t>(pass.plan().samplesTaken());
                run.blocks.add(pass);
                continue;
            case rec2txt::TickStep::end:
                return {};
            // Damage ends the counting but not the run: the success returned here lets the blocks
            // before it still be written.
            case rec2txt::TickStep::damage:
                reportBlockFailure(pass.failure(), pass.block());
                std::printf("Error Reading Block in Block %lld\n",
                            static_cast<long long>(pass.blocksRead()));
                return {};
            case rec2txt::TickStep::failed:
                reportBlockFailure(pass.failure(), pass.block());
                return pass.failure();  // what is left cannot be trusted
        }
    }
}
