#pragma once

#include "rec2txt/export.h"

#include <array>
#include <cstdint>
#include <optional>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/format.h"
#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"

// A recording's blocks on the time line of full times, in file order: each
// good block with its full time and its continuity with the last block
// before it that holds samples, and each stretch of damage with what was
// passed over. Every tool takes gaps, overlaps, damage, resync, the first
// day, the bytes after the data, and alarm and status runs from here.

namespace rec2txt {

// What a walk does after a block that cannot be read.
enum class AfterDamage : std::uint8_t {
    stop,    // the walk ends at the damage
    resync,  // it goes on at the next plausible block (findNextBlock)
};

// A block that could not be read, and what was passed over after it.
struct Damage {
    std::uint64_t block = 0;   // the number the block would have had
    std::uint64_t offset = 0;  // where it lies
    Status reason;
    bool cut = false;                        // the file ends inside the block
    bool searched = false;                   // the next plausible block was looked for
    std::optional<std::uint64_t> resumedAt;  // where reading went on
    std::uint64_t skippedBytes = 0;          // up to resumedAt, or to the end of the data
    // One sample interval after the last sample before the damage, and the
    // full time of the block reading went on at; none where there is none.
    std::optional<UnixMs> before;
    std::optional<UnixMs> after;

    // The time passed over, when both ends are known.
    [[nodiscard]] std::optional<std::int64_t> skippedMs() const {
        if (!before || !after) {
            return std::nullopt;
        }
        return *after - *before;
    }
};

// A block that was read whole, placed on the time line.
struct TimelineBlock {
    BlockInfo info{};
    UnixMs start = 0;  // full time of its first sample
    // How it follows the last block before it that holds samples: none for
    // a block without samples, and for the first block that holds any.
    std::optional<Continuity> seam;
    std::uint64_t previousNumber = 0;  // that block's number
    bool afterDamage = false;          // damage lies between that block and this one
    // Of a block that goes on continuously from that one, with no damage
    // between them, at a rate of exact sample times: how far its start lies
    // from the time implied for it by the start of the stretch of such
    // blocks it goes on (timeStepBetween), when more than half an interval.
    // Small steps that add up are caught so; the stretch begins anew there.
    std::optional<std::int64_t> timeStepMs;
    // That block lies in the recording before this one's (TimelineCarry).
    bool previousInEarlierRecording = false;
    // The good block before comes right before this one, with no damage
    // between them, so that runs of blocks in one state go on.
    bool continuesRuns = false;

    [[nodiscard]] std::int32_t samplesPerChannel() const { return info.samplesPerChannel; }
    // One sample interval after its last sample; its start without samples.
    [[nodiscard]] UnixMs end(std::int32_t msPerSample) const {
        return start + std::int64_t{info.samplesPerChannel} * msPerSample;
    }
};

// The blocks that hold samples, as a following recording needs them to go
// on: the last one, and the last good block's start.
struct TimelineCarry {
    std::optional<std::uint64_t> lastHeldNumber;
    UnixMs lastHeldEnd = 0;  // one interval after its last sample
    std::optional<UnixMs> lastGoodStart;
    bool continuesRuns = false;    // the recording ended on a good block
    bool damageSinceHeld = false;  // damage came after the last block that holds samples
    UnixMs impliedEnd = 0;         // the time the stretch implies after that block
};

enum class TimelineStep : std::uint8_t {
    block,   // block() is the next good block
    damage,  // damage() is the next damaged stretch
    end,     // no block is left: the data ends here, or after damage
    failed,  // failure() ended the walk: the file could not be read
};

class REC2TXT_EXPORT TimelineReader {
  public:
    // The recording's header must have no problems (checkHeader), and the
    // storage must be sized for it. carry goes on from a recording before.
    TimelineReader(const Recording& recording, BlockStorage storage, AfterDamage afterDamage,
                   const TimelineCarry& carry = {});

    // Reads the blocks from the next one on into storage.
    void useStorage(BlockStorage storage) { reader_.useStorage(storage); }

    // A good block's payload is known to be in the file: on a pipe it has
    // been read into storage, otherwise readPayload() reads it, or another
    // thread reads it at its offset.
    [[nodiscard]] TimelineStep next();

    [[nodiscard]] const TimelineBlock& block() const { return block_; }
    [[nodiscard]] bool payloadRead() const { return payloadRead_; }
    // Fails with readFailed, or cutPayload when the file has changed.
    [[nodiscard]] Status readPayload();
    // The block's flags, and its payload once it is read.
    [[nodiscard]] BlockSamples samples() const { return reader_.samples(); }

    [[nodiscard]] const Damage& damage() const { return damage_; }
    // After failed: why; its kind is never damage.
    [[nodiscard]] Status failure() const { return failure_; }

    // The full time of the first good block, whose UTC day is the
    // recording's first day.
    [[nodiscard]] std::optional<UnixMs> firstBlockStart() const { return firstBlockStart_; }
    [[nodiscard]] std::uint64_t goodBlocks() const { return goodBlocks_; }
    // Where the last block read whole ends.
    [[nodiscard]] std::uint64_t endOfLastBlock() const { return endOfLastBlock_; }
    // After end: the size of the file, or for a pipe how far it was read.
    [[nodiscard]] std::uint64_t dataEnd() const { return dataEnd_; }
    // After end: the bytes after the last block read whole, those of a
    // block cut by the end of the file included.
    [[nodiscard]] std::uint64_t trailingBytes() const {
        return dataEnd_ > endOfLastBlock_ ? dataEnd_ - endOfLastBlock_ : 0;
    }
    // The walk ended at damage it did not, or could not, go on past.
    [[nodiscard]] bool stoppedAtDamage() const { return stoppedAtDamage_; }

    [[nodiscard]] TimelineCarry carry() const;

  private:
    [[nodiscard]] TimelineStep onBlock();
    [[nodiscard]] TimelineStep onFailure(const Status& status);
    void lookPastDamage();
    void countRestOfPipe();
    [[nodiscard]] std::uint64_t knownEnd() const;

    const Recording* recording_;
    BlockReader reader_;
    AfterDamage afterDamage_;
    std::int32_t msPerSample_;

    TimelineBlock block_{};
    bool payloadRead_ = false;
    Damage damage_{};
    Status failure_{};
    Status pendingFailure_{};  // of a search past damage, after the damage
    bool ended_ = false;

    std::optional<std::uint64_t> lastHeldNumber_;
    UnixMs lastHeldEnd_ = 0;
    UnixMs impliedEnd_ = 0;  // the time the stretch implies after the last held block
    bool exactTimes_;
    bool damageSinceHeld_ = false;
    bool heldHere_ = false;  // a block with samples of this recording came
    std::optional<UnixMs> lastGoodStart_;
    bool continuesRuns_ = false;
    std::optional<UnixMs> firstBlockStart_;
    std::uint64_t goodBlocks_ = 0;
    std::uint64_t endOfLastBlock_ = kFirstBlockOffset;
    std::uint64_t dataEnd_ = kFirstBlockOffset;
    bool stoppedAtDamage_ = false;
};

// A gap or an overlap as reported: the blocks on either side, where it
// begins (a gap: its first missing instant; an overlap: the later block's
// start), its length and its samples (missing, or overlapping).
struct SeamRecord {
    Seam kind = Seam::gap;
    std::uint64_t afterBlock = 0;
    std::uint64_t beforeBlock = 0;
    UnixMs start = 0;
    std::int64_t durationMs = 0;
    std::int64_t samples = 0;
};

// The gap or overlap before a block, if it has one. A gap across damage is
// none: its time is the damage's, reported with it (Damage::skippedMs).
[[nodiscard]] REC2TXT_EXPORT std::optional<SeamRecord> seamBefore(const TimelineBlock& block,
                                                                  std::int32_t msPerSample);

// The three states of bits 0 and 1 of statusFlags.
enum class StatusState : std::uint8_t { bit0, bit1, clear };
[[nodiscard]] REC2TXT_EXPORT StatusState statusStateOf(std::uint16_t statusFlags);
[[nodiscard]] REC2TXT_EXPORT const char* statusStateName(StatusState state);

// Consecutive good blocks that share a state, with no damage between them:
// from the first block's start to one interval after the last's last sample.
struct BlockRun {
    std::uint64_t firstBlock = 0;
    std::uint64_t lastBlock = 0;
    UnixMs start = 0;
    UnixMs end = 0;
};

struct AlarmRun : BlockRun {
    std::int32_t channel = 0;  // counted from 1
};

struct StatusRun : BlockRun {
    StatusState state = StatusState::clear;
};

// Follows the runs of status states and of alarms over the blocks of a
// walk, and hands each run on once it has ended: status runs in order,
// the alarm runs of each channel in order.
class RunTracker {
  public:
    RunTracker(std::int32_t numChannels, std::int32_t msPerSample)
        : numChannels_(numChannels), msPerSample_(msPerSample) {}

    // Sink: onStatus(const StatusRun&) and onAlarm(const AlarmRun&).
    template <typename Sink>
    void add(const TimelineBlock& block, Sink& sink);
    // Ends every run still open.
    template <typename Sink>
    void finish(Sink& sink);

  private:
    std::int32_t numChannels_;
    std::int32_t msPerSample_;
    std::optional<StatusRun> status_;
    std::array<std::optional<AlarmRun>, kMaxChannels> alarms_{};
};

template <typename Sink>
void RunTracker::finish(Sink& sink) {
    if (status_) {
        sink.onStatus(*status_);
        status_.reset();
    }
    for (std::optional<AlarmRun>& alarm : alarms_) {
        if (alarm) {
            sink.onAlarm(*alarm);
            alarm.reset();
        }
    }
}

template <typename Sink>
void RunTracker::add(const TimelineBlock& block, Sink& sink) {
    if (!block.continuesRuns) {
        finish(sink);
    }
    const std::uint64_t number = block.info.number;
    const UnixMs end = block.end(msPerSample_);
    const StatusState state = statusStateOf(block.info.info.statusFlags);
    if (status_ && status_->state == state) {
        status_->lastBlock = number;
        status_->end = end;
    } else {
        if (status_) {
            sink.onStatus(*status_);
        }
        status_ = StatusRun{{number, number, block.start, end}, state};
    }
    for (std::size_t c = 0; c < alarms_.size(); ++c) {
        std::optional<AlarmRun>& alarm = alarms_[c];
        const bool on =
            static_cast<std::int32_t>(c) < numChannels_ && block.info.info.alarmChans[c] != 0;
        if (on && alarm) {
            alarm->lastBlock = number;
            alarm->end = end;
        } else if (on) {
            alarm = AlarmRun{{number, number, block.start, end}, static_cast<std::int32_t>(c) + 1};
        } else if (alarm) {
            sink.onAlarm(*alarm);
            alarm.reset();
        }
    }
}

}  // namespace rec2txt
