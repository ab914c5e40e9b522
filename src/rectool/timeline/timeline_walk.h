#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"
#include "rec2txt/timeline_reader.h"

// Goes through a recording once, in file order, on the library's timeline
// reader: the walking thread reads the blocks, workers decode the samples a
// visitor wants and work on them, and the visitor takes the blocks and the
// damage back in file order on one thread.

namespace rectool {

using rec2txt::Damage;
using rec2txt::TimelineBlock;
using rec2txt::UnixMs;

// "passed over 179 bytes and 200 ms, going on at offset 32577", for damage
// after which a block was found; empty otherwise.
[[nodiscard]] std::string passedOverText(const Damage& damage);

class TimelineVisitor {
  public:
    virtual ~TimelineVisitor() = default;
    // On the walking thread, in file order: the samples of the block that
    // are wanted (indexes of one channel); with none, its payload is not read.
    virtual rec2txt::SampleRange wanted(const TimelineBlock& block) = 0;
    // On any worker, several at once: what the block's samples
    // (samplesPerChannel rows of numChannels, interleaved) give, into out,
    // of WalkOptions::madeCapacity bytes. Returns the bytes written.
    [[nodiscard]] virtual std::size_t work(const TimelineBlock& /*block*/,
                                           rec2txt::SampleRange /*wanted*/,
                                           std::span<const std::int16_t> /*samples*/,
                                           std::span<char> /*out*/) const {
        return 0;
    }
    // What work() made, empty when no samples were wanted. False stops the walk.
    virtual bool onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                         std::span<const char> made) = 0;
    // False stops the walk.
    virtual bool onDamage(const Damage& damage) = 0;

    // For a walk over several recordings, on the calling thread: before
    // the walk of each (counted from 0), false ending the whole walk; and
    // after it, with how it ended.
    virtual bool beginRecording(std::size_t /*index*/) { return true; }
    virtual void endRecording(std::size_t /*index*/, const struct WalkEnd& /*end*/) {}
};

// What the blocks in flight between the threads and what work() made of
// them may hold together, by default.
inline constexpr std::size_t kBlocksInFlightMemory = std::size_t{40} << 20;

struct WalkOptions {
    rec2txt::AfterDamage afterDamage = rec2txt::AfterDamage::resync;
    bool work = true;              // read and work on wanted samples; else wanted() only marks them
    unsigned threads = 1;          // that run work(); 0: one per CPU
    std::size_t madeCapacity = 0;  // most bytes work() makes of one block
    // What the blocks in flight and what work() made of them may hold together.
    std::size_t memoryBudget = kBlocksInFlightMemory;
};

struct WalkEnd {
    // A read that failed, or memory that could not be had: the walk could
    // not go on, and its results are not whole.
    rec2txt::Status failure;
    bool stopped = false;          // the visitor stopped it
    bool stoppedAtDamage = false;  // damage it did not, or could not, go on past
    std::uint64_t goodBlocks = 0;
    std::uint64_t dataEnd = 0;        // the file's size, or how far a pipe was read
    std::uint64_t trailingBytes = 0;  // after the last block read whole
    std::optional<UnixMs> firstBlockStart;
    rec2txt::TimelineCarry carry;  // for the walk of a recording after this one
};

// The recording's header must have no problems (rec2txt::checkHeader);
// carry goes on from the recording before it on a timeline of several.
[[nodiscard]] WalkEnd walkTimeline(const rec2txt::Recording& recording, TimelineVisitor& visitor,
                                   const WalkOptions& options = {},
                                   const rec2txt::TimelineCarry& carry = {});

struct RecordingSet;

// Walks the recordings of a set in order as one timeline: continuity and
// runs go on from one to the next, one recording's pipeline at a time.
// It ends at the first failure, at damage it stops at, or where the
// visitor stops it; the end is the last recording's, with the failure and
// the stop of any.
[[nodiscard]] WalkEnd walkRecordingSet(RecordingSet& set, TimelineVisitor& visitor,
                                       const WalkOptions& options);

}  // namespace rectool
