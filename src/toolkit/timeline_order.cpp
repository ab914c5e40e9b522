/*
 * Finds the time at which a recording starts and orders recordings by it. firstFullTime reads the
 * first info block and walks the timeline only when that block fails its check; comesBefore then
 * compares places by their times, with the path to settle ties.
 */
#include "toolkit/timeline_order.h"

#include "rec2txt/block_reader.h"
#include "rec2txt/timeline_reader.h"

namespace toolkit {

rec2txt::Result<std::optional<rec2txt::UnixMs>> firstFullTime(const rec2txt::Recording& recording) {
    std::uint8_t bytes[rec2txt::kInfoBlockSize];
    std::size_t got = 0;
    const rec2txt::Status peeked = recording.peekAt(rec2txt::kFirstBlockOffset, bytes, got);
    if (!peeked.ok()) {
        return peeked;
    }
    // Too few bytes for one info block means no time, not a failure.
    if (got < sizeof bytes) {
        return std::optional<rec2txt::UnixMs>();
    }
    const rec2txt::InfoBlock info = rec2txt::parseInfoBlock(bytes);
    // When the recording cannot seek, the first block's time is taken even if its check id is
    // wrong.
    if (info.checkId == rec2txt::kCheckId || !recording.seekable()) {
        return std::optional<rec2txt::UnixMs>(
            rec2txt::blockFullTime(info.blockDate, info.blockTick));
    }
    auto memory = rec2txt::BlockMemory::allocate(recording.header());
    if (!memory) {
        return memory.status();
    }
    rec2txt::TimelineReader reader(recording, memory->storage(), rec2txt::AfterDamage::resync);
    for (;;) {
        switch (reader.next()) {
            case rec2txt::TimelineStep::block:
                return std::optional<rec2txt::UnixMs>(reader.block().start);
            case rec2txt::TimelineStep::damage:
                // Goes on past damage to the next block that can be read.
                continue;
            case rec2txt::TimelineStep::end:
                return std::optional<rec2txt::UnixMs>();
            case rec2txt::TimelineStep::failed:
                return reader.failure();
        }
    }
}

bool sameTimelineShape(const rec2txt::FileHeader& a, const rec2txt::FileHeader& b) {
    return a.numChannels == b.numChannels && a.sampleRate == b.sampleRate;
}

bool comesBefore(const TimelinePlace& a, const TimelinePlace& b) {
    if (a.firstTime.has_value() != b.firstTime.has_value()) {
        return a.firstTime.has_value();
    }
    // Both times are set or both are missing here, so unequal ones can be dereferenced.
    return a.firstTime != b.firstTime ? *a.firstTime < *b.firstTime : a.path < b.path;
}

}  // namespace toolkit
