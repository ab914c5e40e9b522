#include "support/hostile_recordings.h"

#include "support/recording_writer.h"

namespace {

constexpr std::uint32_t kDay = 1764547200;  // 2025-12-01T00:00:00Z, in seconds
constexpr std::uint32_t kTen = 36000000;    // 10:00 in ms of the day

HeaderFields headerOf(std::int32_t channels, std::int32_t rate, std::int32_t perSecond) {
    HeaderFields header;
    header.numChannels = channels;
    header.sampleRate = rate;
    header.samplesPerSecond = perSecond;
    return header;
}

std::vector<std::int16_t> ramp(std::size_t count, std::int32_t from) {
    std::vector<std::int16_t> samples;
    for (std::size_t k = 0; k < count; ++k) {
        samples.push_back(
            static_cast<std::int16_t>((from + static_cast<std::int32_t>(k) * 37) % 60000 - 30000));
    }
    return samples;
}

BlockFields at(std::uint32_t msAfterTen, std::uint32_t dayOffset = 0) {
    BlockFields fields;
    const std::uint64_t ms = std::uint64_t{kTen} + msAfterTen;
    fields.blockTick = static_cast<std::uint32_t>(ms % 86400000);
    fields.blockDate = kDay + dayOffset * 86400 + static_cast<std::uint32_t>(ms / 1000);
    return fields;
}

// The largest samples per second a header may claim: every block's flag
// array would be 134217728 bytes long.
constexpr std::int32_t kMostSamplesPerSecond = 17895697;

// An info block alone, with the size it claims, and what follows it.
std::vector<std::uint8_t> claimedBlock(std::uint16_t checkId, std::int32_t blockSize,
                                       std::size_t following, std::uint8_t fill) {
    RawBlock raw;
    raw.checkId = checkId;
    raw.blockTick = kTen;
    raw.blockDate = kDay + kTen / 1000;
    std::vector<std::uint8_t> bytes = infoBlockBytes(raw, blockSize);
    bytes.insert(bytes.end(), following, fill);
    return bytes;
}

HostileRecording hugeFlagsWithoutCheckId() {
    RecordingWriter writer(headerOf(1, 100, kMostSamplesPerSecond));
    const std::int32_t size = 24 + writer.flagLen() + 100;
    writer.bytes(claimedBlock(0x1234, size, 5000, 0));
    return {"huge-flags-no-check-id", writer.contents()};
}

// The check id's bytes all over what follows the damage, each a candidate
// whose block would run far past the end of the file.
HostileRecording hugeFlagsWithFalseCandidates() {
    RecordingWriter writer(headerOf(2, 100, kMostSamplesPerSecond));
    const std::int32_t size = 24 + writer.flagLen() + 100;
    writer.bytes(claimedBlock(0x1234, size, 0, 0));
    for (int k = 0; k < 200; ++k) {
        writer.bytes(claimedBlock(0xA55A, size, 0, 0));
    }
    return {"huge-flags-false-candidates", writer.contents()};
}

HostileRecording hugeFlagsCutBlock() {
    RecordingWriter writer(headerOf(1, 100, kMostSamplesPerSecond));
    const std::int32_t size = 24 + writer.flagLen() + 100;
    writer.bytes(claimedBlock(0xA55A, size, 5000, 0xFF));
    return {"huge-flags-cut-block", writer.contents()};
}

// One sample a block, each block a gap or an overlap against the one
// before, in a state of its own and with an alarm that comes and goes, and
// a date a day off now and then: every block a finding of several kinds.
HostileRecording findingInEveryBlock() {
    RecordingWriter writer(headerOf(2, 10, 20));
    std::uint32_t ms = 0;
    for (std::uint32_t k = 0; k < 200; ++k) {
        BlockFields fields = at(ms);
        fields.statusFlags = static_cast<std::uint16_t>(k % 4);
        fields.alarms[k % 2] = static_cast<std::uint8_t>(k % 3);
        if (k % 7 == 3) {
            fields.blockDate += 86400;
        }
        writer.block(fields, ramp(2, static_cast<std::int32_t>(k)));
        ms = k % 2 == 0 ? ms + 3700000 : ms - 1000;
    }
    return {"finding-in-every-block", writer.contents()};
}

HostileRecording emptyFirstBlock() {
    RecordingWriter writer(headerOf(2, 100, 200));
    writer.block(at(0), std::vector<std::int16_t>{});
    writer.block(at(0), ramp(200, 1)).block(at(1000), ramp(200, 2));
    return {"empty-first-block", writer.contents()};
}

HostileRecording onlyEmptyBlocks() {
    RecordingWriter writer(headerOf(3, 100, 300));
    for (std::uint32_t k = 0; k < 3; ++k) {
        writer.block(at(k * 1000), std::vector<std::int16_t>{});
    }
    return {"only-empty-blocks", writer.contents()};
}

// A first block without a date lies on 1970-01-01, which then is the first day.
HostileRecording undatedFirstBlock() {
    RecordingWriter writer(headerOf(1, 100, 100));
    writer.block(BlockFields{.blockTick = kTen + 4000}, ramp(300, 3));
    writer.block(at(5000), ramp(300, 4)).block(at(8000), ramp(300, 5));
    return {"undated-first-block", writer.contents()};
}

// Dates decades apart, back and forth, and ticks past the end of a day.
HostileRecording datesAndTicksOutOfLine() {
    RecordingWriter writer(headerOf(2, 100, 200));
    const std::vector<std::int16_t> samples = ramp(100, 6);
    writer.block(BlockFields{.blockTick = 86399990, .blockDate = 1}, samples);
    writer.block(BlockFields{.blockTick = 0xFFFFFFFFU, .blockDate = 0xFFFFFFFFU}, samples);
    writer.block(at(0), samples);
    writer.block(BlockFields{.blockTick = 86400000, .blockDate = kDay}, samples);
    writer.block(at(500, 3650), samples);
    return {"dates-and-ticks-out-of-line", writer.contents()};
}

// Damage, false check ids in the bytes passed over, a block cut by the end
// of the file and bytes after it.
HostileRecording damageAmongFalseCheckIds() {
    RecordingWriter writer(headerOf(2, 100, 200));
    writer.block(at(0), ramp(100, 7));
    RawBlock damaged;
    damaged.checkId = 0x1234;
    damaged.blockTick = at(1000).blockTick;
    damaged.blockDate = at(1000).blockDate;
    for (int k = 0; k < 40; ++k) {
        damaged.payload.insert(damaged.payload.end(), {0x5A, 0xA5, 0x00, 0x00});
    }
    writer.raw(damaged);
    writer.block(at(2000), ramp(100, 8)).block(at(3000), ramp(100, 9));
    RawBlock cut;
    cut.blockTick = at(4000).blockTick;
    cut.blockDate = at(4000).blockDate;
    cut.payload.assign(400, 3);
    cut.blockSize = 24 + writer.flagLen() + 800;
    writer.raw(cut);
    return {"damage-among-false-check-ids", writer.contents()};
}

}  // namespace

std::vector<HostileRecording> hostileRecordings() {
    return {hugeFlagsWithoutCheckId(), hugeFlagsWithFalseCandidates(),
            hugeFlagsCutBlock(),       findingInEveryBlock(),
            emptyFirstBlock(),         onlyEmptyBlocks(),
            undatedFirstBlock(),       datesAndTicksOutOfLine(),
            damageAmongFalseCheckIds()};
}

void PrintTo(const HostileRecording& recording, std::ostream* os) {
    *os << recording.name;
}
