#pragma once

#include <cstdint>
#include <memory>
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

// A block's flags and payload in memory of their own, for work on another
// thread. The walk reads them straight into it, from a pool of buffers
// that are given back when the last user lets go.
struct OwnedBlock {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t flagLength = 0;
    std::size_t payloadLength = 0;
    std::int32_t sampleCount = 0;
    std::int32_t numChannels = 0;

    [[nodiscard]] rec2txt::BlockSamples view() const {
        return {{bytes.get(), flagLength},
                {bytes.get() + flagLength, payloadLength},
                sampleCount,
                numChannels};
    }
};

struct WalkedBlock {
    const rec2txt::BlockInfo* info = nullptr;
    UnixMs start = 0;  // full time of the first sample
    UnixMs last = 0;   // of the last sample of a channel
    std::int32_t samplesPerChannel = 0;
    std::optional<rec2txt::Continuity> seam;  // to the good block before; none for the first
    std::uint64_t previousNumber = 0;         // of that block
    // The block's flags and payload as read, when its samples were wanted
    // and the walk does not decode them itself.
    std::shared_ptr<const OwnedBlock> raw;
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

// What a walk's user does with each block.
class BlockVisitor {
  public:
    virtual ~BlockVisitor() = default;
    // Whether the block's samples are needed; when not, its payload is passed over.
    virtual bool wantsSamples(const WalkedBlock& block) = 0;
    // samples: samplesPerChannel rows of numChannels, or empty. False stops the walk.
    virtual bool onBlock(const WalkedBlock& block, std::span<const std::int16_t> samples) = 0;
    virtual void onDamage(const Damage& damage) = 0;
};

struct WalkOptions {
    bool resync = true;  // go on after damage from the next plausible block
    bool decode = true;  // decode wanted samples; else only WalkedBlock::raw holds them
};

struct WalkEnd {
    rec2txt::Status failure;       // a read that failed: the walk could not go on
    bool stopped = false;          // the visitor stopped it
    bool stoppedAtDamage = false;  // damage without resync ended it
    std::uint64_t goodBlocks = 0;
    std::uint64_t endOfLastBlock = rec2txt::kFirstBlockOffset;
    std::uint64_t fileSize = 0;  // where the data ended, for a file that is no regular one
};

// What the blocks handed to other threads may hold together.
inline constexpr std::size_t kBlocksInFlightMemory = std::size_t{40} << 20;

// How many blocks of this header fit that, beside `extra` bytes each.
[[nodiscard]] std::size_t blocksInFlight(const rec2txt::FileHeader& header, std::size_t extra = 0);

// The recording's header must have no problems (rec2txt::checkHeader).
[[nodiscard]] WalkEnd walkBlocks(const rec2txt::Recording& recording, BlockVisitor& visitor,
                                 const WalkOptions& options = {});

// The bytes after the last whole block.
[[nodiscard]] inline std::uint64_t trailingBytes(const WalkEnd& end) {
    return end.fileSize > end.endOfLastBlock ? end.fileSize - end.endOfLastBlock : 0;
}

}  // namespace rectool
