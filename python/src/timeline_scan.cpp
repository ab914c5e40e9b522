/*
 * Scans one recording into a Scan by stepping a TimelineReader that resynchronises after damage.
 * Blocks and damage are stored as they come, while a RunTracker sees the same blocks and hands
 * finished alarm and status runs to a RunSink that writes into the same Scan. Once the reader
 * ends, the open runs are finished and the alarms sorted.
 */
#include "timeline_scan.h"

#include <algorithm>

namespace recpy {

namespace {

// Where the run tracker hands on the runs that ended.
struct RunSink {
    Scan& scan;
    void onStatus(const rec2txt::StatusRun& run) { scan.statusRuns.push_back(run); }
    void onAlarm(const rec2txt::AlarmRun& run) { scan.alarms.push_back(run); }
};

}  // namespace

rec2txt::Result<Scan> scanRecording(const rec2txt::Recording& recording) {
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        return memory.status();
    }
    const rec2txt::FileHeader& header = recording.header();
    rec2txt::TimelineReader reader(recording, memory->storage(), rec2txt::AfterDamage::resync);
    rec2txt::RunTracker runs(header.numChannels, header.msPerSample);
    Scan scan;
    RunSink sink{scan};
    // Index of the last block with samples. A block is stored with the value from before it, so it
    // never points to itself.
    std::optional<std::size_t> lastHeld;
    for (;;) {
        switch (reader.next()) {
            case rec2txt::TimelineStep::block: {
                const rec2txt::TimelineBlock& block = reader.block();
                runs.add(block, sink);
                scan.blocks.push_back({block, lastHeld});
                if (block.samplesPerChannel() > 0) {
                    lastHeld = scan.blocks.size() - 1;
                }
                continue;
            }
            case rec2txt::TimelineStep::damage:
                // The number of blocks so far marks where the damage lies; a read without salvage
                // stops at that count.
                scan.damage.push_back({reader.damage(), scan.blocks.size()});
                continue;
            case rec2txt::TimelineStep::end:
                break;
            case rec2txt::TimelineStep::failed:
                return reader.failure();
        }
        // The break inside the switch leaves only the switch; this one leaves the loop, while the
        // continue cases skip it.
        break;
    }
    // Hands on the runs still open at the end, so it must come before the sort.
    runs.finish(sink);
    // Each channel's runs are handed on as they end; listed as they began.
    std::stable_sort(scan.alarms.begin(), scan.alarms.end(),
                     [](const rec2txt::AlarmRun& a, const rec2txt::AlarmRun& b) {
                         return a.firstBlock != b.firstBlock ? a.firstBlock < b.firstBlock
                                                             : a.channel < b.channel;
                     });
    scan.trailingBytes = reader.trailingBytes();
    scan.firstBlockStart = reader.firstBlockStart();
    return scan;
}

}  // namespace recpy
