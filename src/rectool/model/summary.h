// rectool/model: what a walk finds, for every view. Uses timeline and output.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/error.h"
#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"
#include "rec2txt/timeline_reader.h"
#include "rectool/model/channel_figures.h"
#include "rectool/model/record_log.h"
#include "rectool/timeline/timeline_walk.h"

// What `info` finds in one recording, ready for any report. Each kind of
// finding is kept in a compact log, so that memory stays small whatever
// the number of findings.

namespace rectool {

enum class Finding : std::uint8_t { none = 0, partial = 2, unreadable = 1 };

using rec2txt::AlarmRun;
using rec2txt::BlockRun;
using rec2txt::SeamRecord;
using rec2txt::StatusRun;
using rec2txt::StatusState;

struct DateDisagreement {
    std::uint64_t block = 0;
    std::uint32_t blockDate = 0;
    UnixMs fullTime = 0;
};

// A block whose start lies more than half an interval from the time its
// stretch implies (TimelineBlock::timeStepMs).
struct TimeStep {
    std::uint64_t beforeBlock = 0;
    std::int64_t stepMs = 0;  // its start less the time implied, in ms
};

struct MidnightCrossing {
    std::uint64_t block = 0;  // the block that holds the first sample of the new day
    UnixMs midnight = 0;
};

// A header field that disagrees with the data.
struct HeaderCheck {
    std::string field;
    std::string header;
    std::string data;
};

struct BlockLine {
    std::uint64_t block = 0;
    std::uint64_t offset = 0;
    std::int32_t size = 0;
    std::uint32_t blockDate = 0;
    std::uint32_t blockTick = 0;
    UnixMs start = 0;
    std::int32_t samplesPerChannel = 0;
    std::uint16_t statusFlags = 0;
    std::array<std::uint8_t, 8> alarms{};
};

// The channels of a block in alarm, as "2,3"; empty for none.
[[nodiscard]] std::string alarmList(const BlockLine& block, std::int32_t channels);

// How each finding becomes the fields of a RecordLog.
template <>
struct RecordFields<SeamRecord> {
    static constexpr std::size_t kCount = 6;
    static std::array<std::int64_t, kCount> toFields(const SeamRecord& s) {
        return {static_cast<std::int64_t>(s.kind),
                static_cast<std::int64_t>(s.afterBlock),
                static_cast<std::int64_t>(s.beforeBlock),
                s.start,
                s.durationMs,
                s.samples};
    }
    static SeamRecord fromFields(const std::array<std::int64_t, kCount>& f) {
        return {static_cast<rec2txt::Seam>(f[0]),
                static_cast<std::uint64_t>(f[1]),
                static_cast<std::uint64_t>(f[2]),
                f[3],
                f[4],
                f[5]};
    }
};

template <>
struct RecordFields<Damage> {
    static constexpr std::size_t kCount = 13;
    static std::array<std::int64_t, kCount> toFields(const Damage& d) {
        return {static_cast<std::int64_t>(d.block),
                static_cast<std::int64_t>(d.offset),
                static_cast<std::int64_t>(d.reason.error),
                d.reason.systemError,
                d.cut,
                d.searched,
                d.resumedAt.has_value(),
                static_cast<std::int64_t>(d.resumedAt.value_or(0)),
                static_cast<std::int64_t>(d.skippedBytes),
                d.before.has_value(),
                d.before.value_or(0),
                d.after.has_value(),
                d.after.value_or(0)};
    }
    static Damage fromFields(const std::array<std::int64_t, kCount>& f) {
        Damage d;
        d.block = static_cast<std::uint64_t>(f[0]);
        d.offset = static_cast<std::uint64_t>(f[1]);
        d.reason = {static_cast<rec2txt::Error>(f[2]), static_cast<int>(f[3])};
        d.cut = f[4] != 0;
        d.searched = f[5] != 0;
        if (f[6] != 0) {
            d.resumedAt = static_cast<std::uint64_t>(f[7]);
        }
        d.skippedBytes = static_cast<std::uint64_t>(f[8]);
        if (f[9] != 0) {
            d.before = f[10];
        }
        if (f[11] != 0) {
            d.after = f[12];
        }
        return d;
    }
};

template <>
struct RecordFields<DateDisagreement> {
    static constexpr std::size_t kCount = 3;
    static std::array<std::int64_t, kCount> toFields(const DateDisagreement& d) {
        return {static_cast<std::int64_t>(d.block), d.blockDate, d.fullTime};
    }
    static DateDisagreement fromFields(const std::array<std::int64_t, kCount>& f) {
        return {static_cast<std::uint64_t>(f[0]), static_cast<std::uint32_t>(f[1]), f[2]};
    }
};

template <>
struct RecordFields<TimeStep> {
    static constexpr std::size_t kCount = 2;
    static std::array<std::int64_t, kCount> toFields(const TimeStep& t) {
        return {static_cast<std::int64_t>(t.beforeBlock), t.stepMs};
    }
    static TimeStep fromFields(const std::array<std::int64_t, kCount>& f) {
        return {static_cast<std::uint64_t>(f[0]), f[1]};
    }
};

template <>
struct RecordFields<MidnightCrossing> {
    static constexpr std::size_t kCount = 2;
    static std::array<std::int64_t, kCount> toFields(const MidnightCrossing& m) {
        return {static_cast<std::int64_t>(m.block), m.midnight};
    }
    static MidnightCrossing fromFields(const std::array<std::int64_t, kCount>& f) {
        return {static_cast<std::uint64_t>(f[0]), f[1]};
    }
};

template <>
struct RecordFields<AlarmRun> {
    static constexpr std::size_t kCount = 5;
    static std::array<std::int64_t, kCount> toFields(const AlarmRun& a) {
        return {static_cast<std::int64_t>(a.firstBlock), static_cast<std::int64_t>(a.lastBlock),
                a.start, a.end, a.channel};
    }
    static AlarmRun fromFields(const std::array<std::int64_t, kCount>& f) {
        return {{static_cast<std::uint64_t>(f[0]), static_cast<std::uint64_t>(f[1]), f[2], f[3]},
                static_cast<std::int32_t>(f[4])};
    }
};

template <>
struct RecordFields<StatusRun> {
    static constexpr std::size_t kCount = 5;
    static std::array<std::int64_t, kCount> toFields(const StatusRun& s) {
        return {static_cast<std::int64_t>(s.firstBlock), static_cast<std::int64_t>(s.lastBlock),
                s.start, s.end, static_cast<std::int64_t>(s.state)};
    }
    static StatusRun fromFields(const std::array<std::int64_t, kCount>& f) {
        return {{static_cast<std::uint64_t>(f[0]), static_cast<std::uint64_t>(f[1]), f[2], f[3]},
                static_cast<StatusState>(f[4])};
    }
};

template <>
struct RecordFields<BlockLine> {
    static constexpr std::size_t kCount = 9;
    static std::array<std::int64_t, kCount> toFields(const BlockLine& b) {
        std::uint64_t alarms = 0;
        for (std::size_t c = 0; c < b.alarms.size(); ++c) {
            alarms |= std::uint64_t{b.alarms[c]} << (8 * c);
        }
        return {static_cast<std::int64_t>(b.block),
                static_cast<std::int64_t>(b.offset),
                b.size,
                b.blockDate,
                b.blockTick,
                b.start,
                b.samplesPerChannel,
                b.statusFlags,
                static_cast<std::int64_t>(alarms)};
    }
    static BlockLine fromFields(const std::array<std::int64_t, kCount>& f) {
        BlockLine b;
        b.block = static_cast<std::uint64_t>(f[0]);
        b.offset = static_cast<std::uint64_t>(f[1]);
        b.size = static_cast<std::int32_t>(f[2]);
        b.blockDate = static_cast<std::uint32_t>(f[3]);
        b.blockTick = static_cast<std::uint32_t>(f[4]);
        b.start = f[5];
        b.samplesPerChannel = static_cast<std::int32_t>(f[6]);
        b.statusFlags = static_cast<std::uint16_t>(f[7]);
        for (std::size_t c = 0; c < b.alarms.size(); ++c) {
            b.alarms[c] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(f[8]) >> (8 * c));
        }
        return b;
    }
};

struct Summary {
    std::string path;
    rec2txt::Status openFailure;  // the recording could not be opened or its header read
    std::optional<rec2txt::FileHeader> header;
    std::vector<rec2txt::Error> headerProblems;
    // Of a file of another kind that failed as a recording: its format's
    // name ("miniSEED"), and no header to report; else empty.
    std::string foreignFormat;
    bool withSamples = true;

    std::uint64_t blocksFound = 0;
    std::optional<UnixMs> firstBlockStart;  // its UTC day is the first day
    std::optional<UnixMs> firstSample;
    std::optional<UnixMs> lastSample;
    std::uint64_t samplesPerChannel = 0;
    std::uint64_t trailingBytes = 0;
    std::uint64_t fileSize = 0;
    std::optional<std::int32_t> lastBlockSize;
    std::optional<std::uint64_t> lastBlockOffset;
    std::optional<UnixMs> lastBlockStart;
    rec2txt::Status readFailure;

    RecordLog<SeamRecord> gaps;
    RecordLog<SeamRecord> overlaps;
    RecordLog<TimeStep> timeSteps;
    std::int64_t largestTimeStepMs = 0;  // by its size, with its sign
    RecordLog<Damage> damage;
    RecordLog<DateDisagreement> dateDisagreements;
    RecordLog<MidnightCrossing> midnights;
    std::array<RecordLog<AlarmRun>, 8> alarms;  // one log a channel
    RecordLog<StatusRun> statusRuns;
    std::vector<ChannelFigures> channels;
    std::vector<HeaderCheck> headerChecks;
    RecordLog<BlockLine> blocks;  // every good block, in file order

    [[nodiscard]] bool readable() const { return header.has_value() && headerProblems.empty(); }
    [[nodiscard]] Finding finding() const;
    [[nodiscard]] std::size_t alarmCount() const;
    // Calls each(run) for every alarm run in the order the runs began.
    template <typename Each>
    void forEachAlarm(Each each) const;
};

struct SummaryOptions {
    bool withSamples = true;
    // The samples the figures and a listener take: those in the window.
    rec2txt::TimeWindow window;
    bool keepBlocks = false;       // fill Summary::blocks
    unsigned threads = 1;          // that decode blocks for the figures; 0: one per CPU
    bool progress = false;         // a progress line on standard error
    const char* command = "info";  // for the progress line
};

// The samples of a block that a walk hands on: those in its window.
struct BlockPart {
    UnixMs start = 0;       // of the first of them
    std::int32_t rows = 0;  // samples of each channel; none outside the window
};

// The samples of a block a walk wanted, as a part.
[[nodiscard]] BlockPart partOf(const TimelineBlock& block, rec2txt::SampleRange wanted,
                               std::int32_t msPerSample);

// What a walk of the summary's blocks gives besides the summary, for the
// same walk to serve another reader of the samples.
class SampleListener {
  public:
    virtual ~SampleListener() = default;
    // The most bytes work() makes of one block.
    [[nodiscard]] virtual std::size_t madeCapacity() const = 0;
    // On a worker, for a part with rows: what its samples (rows of every
    // channel, interleaved) give.
    [[nodiscard]] virtual std::size_t work(const BlockPart& part,
                                           std::span<const std::int16_t> samples,
                                           std::span<char> out) const = 0;
    // In file order, for every block, what work() made of its part (empty
    // for a part without rows).
    virtual void onBlock(const TimelineBlock& block, const BlockPart& part,
                         std::span<const char> made) = 0;
    // On a walk over several recordings: before the blocks of each, counted from 0.
    virtual void beginRecording(std::size_t /*index*/) {}
};

// Opens the recording at path ("-": standard input, once) and reads it
// through once; a listener, if any, gets every block's samples on the way.
[[nodiscard]] Summary summarize(const std::string& path, const SummaryOptions& options,
                                SampleListener* listener = nullptr);

// The same for an open recording.
[[nodiscard]] Summary summarize(const std::string& path,
                                rec2txt::Result<rec2txt::Recording>& opened,
                                const SummaryOptions& options, SampleListener* listener = nullptr);

// 1 over 2 over 0.
[[nodiscard]] int worstStatus(int a, int b);

template <typename Each>
void Summary::forEachAlarm(Each each) const {
    // Each channel's runs are in order; merged by their first block, and
    // on one block by channel.
    std::array<std::optional<RecordLog<AlarmRun>::Cursor>, 8> cursors;
    std::array<std::optional<AlarmRun>, 8> heads;
    for (std::size_t c = 0; c < alarms.size(); ++c) {
        cursors[c].emplace(alarms[c]);
        AlarmRun run;
        if (cursors[c]->next(run)) {
            heads[c] = run;
        }
    }
    for (;;) {
        std::optional<std::size_t> first;
        for (std::size_t c = 0; c < heads.size(); ++c) {
            if (heads[c] && (!first || heads[c]->firstBlock < heads[*first]->firstBlock)) {
                first = c;
            }
        }
        if (!first) {
            return;
        }
        each(*heads[*first]);
        AlarmRun run;
        if (cursors[*first]->next(run)) {
            heads[*first] = run;
        } else {
            heads[*first].reset();
        }
    }
}

}  // namespace rectool
