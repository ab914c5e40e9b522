#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"
#include "rec2txt/recording.h"
#include "rec2txt/timeline.h"

// Goes through the data blocks of a recording once, in file order, placing
// each on the time line of full times. A block that cannot be read is
// damage: the walk either stops there or looks forward for the next
// plausible block and goes on from it.

namespace rectool {

using rec2txt::UnixMs;

struct WalkedBlock {
    const rec2txt::BlockInfo* info = nullptr;
    UnixMs start = 0;  // full time of the first sample
    UnixMs last = 0;   // of the last sample of a channel
    std::int32_t samplesPerChannel = 0;
    std::optional<rec2txt::Continuity> seam;  // to the good block before; none for the first
    std::uint64_t previousNumber = 0;         // of that block
    rec2txt::SampleRange wanted;              // the samples the visitor asked for
};

struct Damage {
    std::uint64_t block = 0;   // the number the block would have had
    std::uint64_t offset = 0;  // where it lies
    rec2txt::Status reason;
    std::optional<std::uint64_t>
        resumedAt;                   // the next plausible block, if one was looked for and found
    std::uint64_t skippedBytes = 0;  // up to resumedAt, or to the end of the file
    // From the last good sample before to the first after; none when
    // either side has no block.
    std::optional<std::int64_t> skippedMs;
    bool cut = false;  // the file ends inside the block
};

// "passed over 179 bytes and 200 ms, going on at offset 32577", for damage
// after which a block was found; empty otherwise.
[[nodiscard]] std::string passedOverText(const Damage& damage);

// What a walk's user does with each block. The walk reads the blocks on
// the calling thread, workers decode the wanted samples and work on them,
// and onBlock and onDamage take the blocks and the damage in file order on
// one thread.
class BlockVisitor {
  public:
    virtual ~BlockVisitor() = default;
    // On the walking thread, in file order: the samples of the block that
    // are wanted; with none, its payload is passed over.
    virtual rec2txt::SampleRange wanted(const WalkedBlock& block) = 0;
    // On any worker, several at once: what the block's wanted samples
    // (samplesPerChannel rows of numChannels, interleaved) give, into out,
    // of WalkOptions::madeCapacity bytes. Returns the bytes written.
    [[nodiscard]] virtual std::size_t work(const WalkedBlock& /*block*/,
                                           std::span<const std::int16_t> /*samples*/,
                                           std::span<char> /*out*/) const {
        return 0;
    }
    // What work() made, empty when no samples were wanted. False stops the walk.
    virtual bool onBlock(const WalkedBlock& block, std::span<const char> made) = 0;
    virtual void onDamage(const Damage& damage) = 0;
};

struct WalkOptions {
    bool resync = true;            // go on after damage from the next plausible block
    bool work = true;              // read and work on wanted samples; else wanted() only marks them
    unsigned threads = 1;          // that run work(); 0: one per CPU
    std::size_t madeCapacity = 0;  // most bytes work() makes of one block
};

struct WalkEnd {
    rec2txt::Status failure;       // a read that failed: the walk could not go on
    bool stopped = false;          // the visitor stopped it
    bool stoppedAtDamage = false;  // damage without resync ended it
    std::uint64_t goodBlocks = 0;
    std::uint64_t endOfLastBlock = rec2txt::kFirstBlockOffset;
    std::uint64_t fileSize = 0;  // where the data ended, for a file that is no regular one
};

// What the blocks in flight between the threads and what work() made of
// them may hold together.
inline constexpr std::size_t kBlocksInFlightMemory = std::size_t{40} << 20;

// The recording's header must have no problems (rec2txt::checkHeader).
[[nodiscard]] WalkEnd walkBlocks(const rec2txt::Recording& recording, BlockVisitor& visitor,
                                 const WalkOptions& options = {});

// The bytes after the last whole block.
[[nodiscard]] inline std::uint64_t trailingBytes(const WalkEnd& end) {
    return end.fileSize > end.endOfLastBlock ? end.fileSize - end.endOfLastBlock : 0;
}

}  // namespace rectool
