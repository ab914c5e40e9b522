#include "toolkit/timeline_order.h"

#include <memory>
#include <new>

#include "rec2txt/block_reader.h"
#include "rec2txt/timeline_reader.h"

namespace toolkit {

namespace {

// A pipe keeps what was looked at for its walk, which ends at a bad first
// block: only the info block is looked at, and one that cannot begin a good
// block gives no time.
rec2txt::Result<std::optional<rec2txt::UnixMs>> firstPeekedTime(
    const rec2txt::Recording& recording) {
    std::uint8_t bytes[rec2txt::kInfoBlockSize];
    std::size_t got = 0;
    const rec2txt::Status peeked = recording.peekAt(rec2txt::kFirstBlockOffset, bytes, got);
    if (!peeked.ok()) {
        return peeked;
    }
    if (got < sizeof bytes) {
        return std::optional<rec2txt::UnixMs>();
    }
    const rec2txt::InfoBlock info = rec2txt::parseInfoBlock(bytes);
    const rec2txt::FileHeader& header = recording.header();
    const std::int64_t payload = std::int64_t{info.blockSize} - header.flagLen -
                                 static_cast<std::int64_t>(rec2txt::kInfoBlockSize);
    if (info.checkId != rec2txt::kCheckId || payload < 0 || payload > header.payloadCapacity) {
        return std::optional<rec2txt::UnixMs>();
    }
    return std::optional<rec2txt::UnixMs>(rec2txt::blockFullTime(info.blockDate, info.blockTick));
}

}  // namespace

rec2txt::Result<std::optional<rec2txt::UnixMs>> firstFullTime(const rec2txt::Recording& recording) {
    if (!recording.seekable()) {
        return firstPeekedTime(recording);
    }
    // A check id alone does not make a block good: its size and flags must
    // fit the header too, as the walk finds them.
    // The info block and the flags side by side, read at once as a walk
    // reads them; a payload is passed over by the file's size, never read.
    const auto flagLen = static_cast<std::size_t>(recording.header().flagLen);
    const std::unique_ptr<std::uint8_t[]> head(new (std::nothrow)
                                                   std::uint8_t[rec2txt::kInfoBlockSize + flagLen]);
    if (!head) {
        return rec2txt::failed(rec2txt::Error::outOfMemory);
    }
    const rec2txt::BlockStorage storage{
        {head.get(), rec2txt::kInfoBlockSize}, {head.get() + rec2txt::kInfoBlockSize, flagLen}, {}};
    rec2txt::TimelineReader reader(recording, storage, rec2txt::AfterDamage::resync);
    for (;;) {
        switch (reader.next()) {
            case rec2txt::TimelineStep::block:
                return std::optional<rec2txt::UnixMs>(reader.block().start);
            case rec2txt::TimelineStep::damage:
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
