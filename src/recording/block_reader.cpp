/*
 * Steps through a recording block by block, checking each block against the limits of the file
 * header before its payload is used. next() reads the info block and flags at position_ and works
 * out the payload length and sample count from them alone. It leaves position_ at the block's
 * start; readPayload() or skipPayload() moves it on, and without one of them next() would read the
 * same block again under a higher number. passOverKnown() does both steps for a block whose
 * details the caller already has, reading nothing.
 */
#include "rec2txt/block_reader.h"

#include <algorithm>
#include <new>

#include "bytes.h"
#include "read_ahead.h"
#include "rec2txt/header.h"

namespace rec2txt {

namespace {

using detail::readLe16;
using detail::readLe32;
using detail::readLeInt32;

// Byte offsets in the info block. The check id lies at 0 and the last field takes bytes 20 to 23.
constexpr std::size_t kStatusFlagsOffset = 2;
constexpr std::size_t kAlarmChansOffset = 4;
constexpr std::size_t kBlockDateOffset = 12;
constexpr std::size_t kBlockTickOffset = 16;
constexpr std::size_t kBlockSizeOffset = 20;

template <typename T>
std::unique_ptr<T[]> allocateUntouched(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace

InfoBlock parseInfoBlock(std::span<const std::uint8_t, kInfoBlockSize> bytes) {
    const std::uint8_t* at = bytes.data();
    InfoBlock info;
    info.checkId = readLe16(at);
    info.statusFlags = readLe16(at + kStatusFlagsOffset);
    std::copy_n(at + kAlarmChansOffset, info.alarmChans.size(), info.alarmChans.begin());
    info.blockDate = readLe32(at + kBlockDateOffset);
    info.blockTick = readLe32(at + kBlockTickOffset);
    info.blockSize = readLeInt32(at + kBlockSizeOffset);
    return info;
}

Result<BlockMemory> BlockMemory::allocate(const FileHeader& header) {
    // Checked before the casts below, which would turn a negative length into a huge size.
    const Status usable = checkHeader(header);
    if (!usable.ok()) {
        return usable;
    }
    BlockMemory memory;
    memory.flagLen_ = static_cast<std::size_t>(header.flagLen);
    memory.payloadCapacity_ = static_cast<std::size_t>(header.payloadCapacity);
    memory.infoBlock_ = allocateUntouched<std::uint8_t>(kInfoBlockSize);
    memory.flagArray_ = allocateUntouched<std::uint8_t>(memory.flagLen_);
    memory.payload_ = allocateUntouched<std::uint8_t>(memory.payloadCapacity_);
    if (!memory.infoBlock_ || !memory.flagArray_ || !memory.payload_) {
        return failed(Error::outOfMemory);
    }
    return memory;
}

// The spans only view the buffers, so they must not be used after this memory is gone.
BlockStorage BlockMemory::storage() {
    return {{infoBlock_.get(), kInfoBlockSize},
            {flagArray_.get(), flagLen_},
            {payload_.get(), payloadCapacity_}};
}

// Keeps a pointer to the recording, which must outlive the reader. A header that fails its check
// is not reported here but by each call of next().
BlockReader::BlockReader(const Recording& recording, BlockStorage storage, std::uint64_t offset)
    : recording_(&recording),
      storage_(storage),
      position_(offset),
      headerStatus_(checkHeader(recording.header())) {}

BlockStep BlockReader::fail(Status status) {
    failure_ = status;
    return BlockStep::failed;
}

BlockStep BlockReader::next() {
    const FileHeader& header = recording_->header();
    if (!headerStatus_.ok()) {
        return fail(headerStatus_);
    }
    failure_ = {};
    block_ = BlockInfo{};
    block_.number = ++number_;
    block_.offset = position_;
    const auto flagLen = static_cast<std::size_t>(header.flagLen);
    if (storage_.infoBlock.size() < kInfoBlockSize || storage_.flagArray.size() < flagLen) {
        return fail(failed(Error::spanTooSmall));
    }
    readAhead();
    // Storage that holds the flags right after the info block takes both
    // in one read.
    const bool adjoining = storage_.flagArray.data() == storage_.infoBlock.data() + kInfoBlockSize;
    // With 100 flag bytes the joint read asks for 124 bytes, otherwise for the 24 of the info
    // block.
    const std::span<std::uint8_t> head(storage_.infoBlock.data(),
                                       kInfoBlockSize + (adjoining ? flagLen : 0));
    std::size_t got = 0;
    Status read = recording_->readAt(position_, head, got);
    if (!read.ok()) {
        return fail(read);
    }
    // Too few bytes for an info block mean the end of the data, not a failure; their number is
    // kept, 0 when the file stops right after a block.
    if (got < kInfoBlockSize) {
        trailingBytes_ = got;
        return BlockStep::end;
    }
    block_.info = parseInfoBlock(storage_.infoBlock.first<kInfoBlockSize>());
    if (block_.info.checkId != kCheckId) {
        return fail(failed(Error::badCheckId));
    }
    if (adjoining) {
        // Leaves the count of flag bytes alone, so that the test for a cut flag array serves both
        // ways of reading.
        got -= kInfoBlockSize;
    } else {
        read =
            recording_->readAt(position_ + kInfoBlockSize, storage_.flagArray.first(flagLen), got);
        if (!read.ok()) {
            return fail(read);
        }
    }
    if (got < flagLen) {
        return fail(failed(Error::cutFlagArray));
    }
    const Status fits = checkCapacity();
    return fits.ok() ? BlockStep::block : fail(fits);
}

void BlockReader::readAhead() {
    if (!recording_->seekable()) {
        return;
    }
    if (!readAhead_) {
        readAhead_ = std::make_unique<detail::ReadAhead>(recording_->descriptor());
    }
    readAhead_->reach(position_);
}

// Defaulted here, where read_ahead.h is included, because destroying the owned ReadAhead needs its
// complete type.
BlockReader::~BlockReader() = default;
BlockReader::BlockReader(BlockReader&&) noexcept = default;
BlockReader& BlockReader::operator=(BlockReader&&) noexcept = default;

// Refuses a block that does not fit the buffers the header sizes.
Status BlockReader::checkCapacity() {
    const FileHeader& header = recording_->header();
    // Wide: a blockSize near the 32-bit limits must not overflow.
    block_.payloadLength = std::int64_t{block_.info.blockSize} - header.flagLen -
                           static_cast<std::int64_t>(kInfoBlockSize);
    // With 80 flag bytes a blockSize of 100 gives -4 and is refused, while 104 gives an empty
    // payload, which passes.
    if (block_.payloadLength < 0) {
        return failed(Error::blockTooSmall);
    }
    if (block_.payloadLength > header.payloadCapacity) {
        return failed(Error::payloadTooLarge);
    }
    // The flags tell how many samples the payload holds: a flag byte of 0x03 marks two samples of
    // two bytes and six of one, so 10 payload bytes make 8 samples. Both length checks come first,
    // as the length is narrowed to 32 bits here.
    block_.sampleCount =
        countSamples(storage_.flagArray.first(static_cast<std::size_t>(header.flagLen)),
                     static_cast<std::int32_t>(block_.payloadLength), recording_->decodePath());
    // Rounds down: 10 samples of 4 channels count as 2 per channel.
    block_.samplesPerChannel = block_.sampleCount / header.numChannels;
    if (block_.sampleCount > header.sampleCapacity) {
        return failed(Error::tooManySamples);
    }
    if (block_.samplesPerChannel > kMaxSamplesPerChannel) {
        return failed(Error::tooManySamplesPerChannel);
    }
    return {};
}

Status BlockReader::readPayload() {
    const auto length = static_cast<std::size_t>(block_.payloadLength);
    if (storage_.payload.size() < length) {
        return failure_ = failed(Error::spanTooSmall);
    }
    // Counted from the block's own offset, since position_ still stands at its start and moves
    // only once the whole payload is in.
    const std::uint64_t at =
        block_.offset + kInfoBlockSize + static_cast<std::uint64_t>(recording_->header().flagLen);
    std::size_t got = 0;
    const Status read = recording_->readAt(at, storage_.payload.first(length), got);
    if (!read.ok()) {
        return failure_ = read;
    }
    if (got < length) {
        return failure_ = failed(Error::cutPayload);
    }
    position_ = at + length;
    return {};
}

// Where the size shows the payload is there, its bytes are not read and the payload buffer keeps
// what it held, so samples() must not be used after this.
Status BlockReader::skipPayload() {
    const std::uint64_t end = block_.offset + kInfoBlockSize +
                              static_cast<std::uint64_t>(recording_->header().flagLen) +
                              static_cast<std::uint64_t>(block_.payloadLength);
    // A regular file shows the payload is there from its size, asked for
    // again only for a block that ends past the size known; on anything
    // else it is read.
    if (end > knownSize_) {
        const std::optional<std::uint64_t> size =
            recording_->seekable() ? recording_->fileSize() : std::nullopt;
        if (!size) {
            return readPayload();
        }
        // Blocks that end within this size need no further query, even if the file grows
        // meanwhile.
        knownSize_ = *size;
    }
    if (knownSize_ < end) {
        return failure_ = failed(Error::cutPayload);
    }
    position_ = end;
    return {};
}

// Trusts the caller's info and sampleCount: neither the check id nor the capacities are tested,
// and the storage still holds an earlier block's bytes, if any.
void BlockReader::passOverKnown(const InfoBlock& info, std::int32_t sampleCount) {
    const FileHeader& header = recording_->header();
    failure_ = {};
    block_ = BlockInfo{};
    block_.number = ++number_;
    block_.offset = position_;
    block_.info = info;
    block_.payloadLength =
        std::int64_t{info.blockSize} - header.flagLen - static_cast<std::int64_t>(kInfoBlockSize);
    block_.sampleCount = sampleCount;
    // Guards the division itself, because this path does not stop on headerStatus_ as next() does.
    block_.samplesPerChannel = header.numChannels > 0 ? sampleCount / header.numChannels : 0;
    // blockSize covers info block, flags and payload, so this ends where readPayload() would. A
    // negative size adds 0 instead of wrapping the unsigned position.
    position_ += static_cast<std::uint64_t>(std::max<std::int64_t>(info.blockSize, 0));
}

// Needs a successful readPayload() for this block. The result views the storage, so reading
// another block into it changes the samples.
BlockSamples BlockReader::samples() const {
    const FileHeader& header = recording_->header();
    return {storage_.flagArray.first(static_cast<std::size_t>(header.flagLen)),
            storage_.payload.first(static_cast<std::size_t>(block_.payloadLength)),
            block_.sampleCount, header.numChannels, recording_->decodePath()};
}

}  // namespace rec2txt
