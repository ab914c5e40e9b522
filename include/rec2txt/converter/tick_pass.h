#pragma once

#include "rec2txt/export.h"

#include <cstdint>

#include "rec2txt/block_reader.h"
#include "rec2txt/converter/tick_window.h"
#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/recording.h"

// One of the converter's passes over the blocks, in file order, deciding
// each block by the window rules on block ticks (planBlock). A pass ends at
// the end of the data, at the first block that cannot be read, or where the
// window ends. Every tool that writes the converter's sample text file
// walks the blocks with it, for its counting pass and its writing pass.

namespace rec2txt {

// Where the payloads of the blocks a pass takes samples from are read.
enum class TakenPayloads : std::uint8_t {
    skipped,    // nowhere: the pass needs only their sample counts
    read,       // into the storage, by the pass
    elsewhere,  // by whoever takes the block, at its offset; on a pipe, by the pass
};

// Where a pass stands before a block: what it carries from the blocks
// before, so that another pass can go on from there.
struct TickPlace {
    std::uint64_t offset = kFirstBlockOffset;  // of the block
    std::int64_t blocksRead = 0;
    std::int64_t samplesRead = 0;
    TimeTick lastTick = 0;  // of the block before; 0 before the first
    bool searching = true;  // no start block met yet
};

enum class TickStep : std::uint8_t {
    taken,   // block(), plan() and times() tell of a block from the start block on
    end,     // the pass has ended: at the end of the data or of the window
    damage,  // a block that cannot be read ended the pass; failure() says why
    failed,  // a read of the recording failed; failure() says why
};

class REC2TXT_EXPORT TickPass {
  public:
    // The recording's header must have no problems, and msPerSample be at least 1.
    TickPass(const Recording& recording, BlockStorage storage, const TickWindow& window,
             TakenPayloads payloads);

    // Reads the blocks from the next one on into storage.
    void useStorage(BlockStorage storage) { reader_.useStorage(storage); }

    [[nodiscard]] TickStep next();

    // Goes on from a place another pass over the same recording and window
    // reached.
    void resumeAt(const TickPlace& place);
    // The place before the block next() or replay() gave last.
    [[nodiscard]] TickPlace placeOfBlock() const;
    // The step next() would take at a block that an earlier pass over the
    // same recording and window took, with its info block and sample
    // count, reading nothing: taken, unless the earlier pass did not get
    // there the same way, which ends this one. The pass goes on after the
    // block; payloadRead() is false.
    [[nodiscard]] TickStep replay(const InfoBlock& info, std::int32_t sampleCount);

    [[nodiscard]] const BlockInfo& block() const { return reader_.block(); }
    [[nodiscard]] const BlockPlan& plan() const { return plan_; }
    [[nodiscard]] const BlockTimes& times() const { return times_; }
    // The taken block's payload is in storage.
    [[nodiscard]] bool payloadRead() const { return payloadRead_; }
    [[nodiscard]] BlockSamples samples() const { return reader_.samples(); }
    [[nodiscard]] Status failure() const { return failure_; }

    // Info blocks the pass tried to read, the one that met the end of the
    // data, a failure or the end of the window included.
    [[nodiscard]] std::int64_t blocksRead() const { return blocksRead_; }
    // Samples of every block read whole, all channels together.
    [[nodiscard]] std::int64_t samplesRead() const { return samplesRead_; }

  private:
    [[nodiscard]] Status readOrSkipPayload();
    // The step of the block the reader holds, whose payload is dealt with.
    [[nodiscard]] TickStep planRead();
    // The times and plan of the block the reader holds.
    void planBlockHeld();
    [[nodiscard]] TickStep fail(const Status& status);

    const Recording* recording_;
    BlockReader reader_;
    TickWindow window_;
    TakenPayloads payloads_;
    std::int32_t msPerSample_;
    std::int32_t numChannels_;

    bool searching_ = true;
    bool ended_ = false;
    TimeTick lastTick_ = 0;  // of the block before; 0 before the first
    BlockPlan plan_{};
    BlockTimes times_{};
    bool payloadRead_ = false;
    Status failure_{};
    std::int64_t blocksRead_ = 0;
    std::int64_t samplesRead_ = 0;
};

}  // namespace rec2txt
