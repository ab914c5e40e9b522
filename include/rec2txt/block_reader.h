#pragma once

#include "rec2txt/export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/format.h"
#include "rec2txt/recording.h"
#include "rec2txt/result.h"

namespace rec2txt {

namespace detail {
class ReadAhead;
}

// The 24 bytes that begin every data block.
struct InfoBlock {
    std::uint16_t checkId = 0;                            // kCheckId in every good block
    std::uint16_t statusFlags = 0;                        // bits 0 and 1 tell three states apart
    std::array<std::uint8_t, kMaxChannels> alarmChans{};  // byte n: channel n + 1; non-zero: alarm
    std::uint32_t blockDate = 0;  // seconds since 1970-01-01 UTC; 0 means no date
    TimeTick blockTick = 0;       // time of day of the block's first sample
    std::int32_t blockSize = 0;   // bytes of the whole block
};

[[nodiscard]] REC2TXT_EXPORT InfoBlock
parseInfoBlock(std::span<const std::uint8_t, kInfoBlockSize> bytes);

// One data block as far as its info block and flag array tell.
struct BlockInfo {
    std::uint64_t number = 0;  // counted from 1 in file order
    std::uint64_t offset = 0;  // of its info block in the file
    InfoBlock info{};
    std::int64_t payloadLength = 0;  // blockSize - flagLen - 24; negative: a block too small
    std::int32_t sampleCount = 0;    // all channels, as the walk over the flags gives
    std::int32_t samplesPerChannel = 0;
};

// Where a reader puts a block's bytes: an info block, flagLen bytes of flags
// and payloadCapacity bytes of payload (header fields).
struct BlockStorage {
    std::span<std::uint8_t> infoBlock;
    std::span<std::uint8_t> flagArray;
    std::span<std::uint8_t> payload;
};

// Storage of its own for a reader, sized for a header. The payload buffer
// is not touched until a block fills it, so a large one costs what blocks use.
class REC2TXT_EXPORT BlockMemory {
  public:
    // Fails with outOfMemory, or the header's first problem.
    [[nodiscard]] static Result<BlockMemory> allocate(const FileHeader& header);
    [[nodiscard]] BlockStorage storage();

  private:
    std::unique_ptr<std::uint8_t[]> infoBlock_;
    std::unique_ptr<std::uint8_t[]> flagArray_;
    std::unique_ptr<std::uint8_t[]> payload_;
    std::size_t flagLen_ = 0;
    std::size_t payloadCapacity_ = 0;
};

enum class BlockStep : std::uint8_t {
    block,   // block() is the next block; readPayload or skipPayload follows
    end,     // no whole info block is left: the ordinary end of the data
    failed,  // failure() tells why; block() holds what was read of it
};

// Goes through the data blocks of a recording in file order. A block is
// read in two steps: next() reads its info block and flag array and checks
// them against the buffers the header sizes; then readPayload() reads its
// payload, or skipPayload() passes over it. The recording's header must have
// no problems (checkHeader), and the storage must be sized for it.
class REC2TXT_EXPORT BlockReader {
  public:
    BlockReader(const Recording& recording, BlockStorage storage,
                std::uint64_t offset = kFirstBlockOffset);
    BlockReader(BlockReader&&) noexcept;
    BlockReader& operator=(BlockReader&&) noexcept;
    ~BlockReader();

    // Reads the blocks from the next one on into storage, sized as before.
    // block() stays; samples() then tells of what storage holds.
    void useStorage(BlockStorage storage) { storage_ = storage; }

    // Goes on at offset, as after damage (see findNextBlock); block numbers
    // go on counting.
    void resumeAt(std::uint64_t offset) { position_ = offset; }
    // Goes on at offset, counting the blocks after the given number before it.
    void resumeAt(std::uint64_t offset, std::uint64_t blocksBefore) {
        position_ = offset;
        number_ = blocksBefore;
    }

    // Takes the next block as an earlier walk found it, reading nothing:
    // block() tells of it (with that info block and sample count), and the
    // reader goes on after it. samples() then holds nothing of it.
    void passOverKnown(const InfoBlock& info, std::int32_t sampleCount);

    // Fails with readFailed, badCheckId, cutFlagArray, blockTooSmall,
    // payloadTooLarge, tooManySamples or tooManySamplesPerChannel. The end
    // of the data is never a failure, and a failed read never the end.
    [[nodiscard]] BlockStep next();

    // Each fails with readFailed or cutPayload.
    [[nodiscard]] Status readPayload();
    [[nodiscard]] Status skipPayload();

    [[nodiscard]] const BlockInfo& block() const { return block_; }
    [[nodiscard]] Status failure() const { return failure_; }
    // After next() gave end: the bytes of an info block cut by the end of the file.
    [[nodiscard]] std::uint64_t trailingBytes() const { return trailingBytes_; }
    // The offset at which the next block would begin.
    [[nodiscard]] std::uint64_t position() const { return position_; }

    // The block's flags, and its payload once it is read.
    [[nodiscard]] BlockSamples samples() const;

  private:
    [[nodiscard]] BlockStep fail(Status status);
    [[nodiscard]] Status checkCapacity();
    void readAhead();

    const Recording* recording_;
    BlockStorage storage_;
    std::uint64_t position_;
    std::uint64_t number_ = 0;
    BlockInfo block_{};
    Status failure_{};
    std::uint64_t trailingBytes_ = 0;
    std::unique_ptr<detail::ReadAhead> readAhead_;  // made at the first block
    std::uint64_t knownSize_ = 0;                   // of a regular file, as it was last asked
    Status headerStatus_;
};

}  // namespace rec2txt
