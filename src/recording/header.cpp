/*
 * Decodes the leading fields of a recording's file header, derives sizes from them and judges
 * whether they are usable. Parsing rejects nothing: it stores the fields as they stand and derives
 * only the values whose inputs are in range. The checks run separately on the parsed header and
 * are written once, with a visitor, so the full list of problems and the first problem follow the
 * same rules in the same order.
 */
#include "rec2txt/header.h"

#include <algorithm>

#include "bytes.h"

namespace rec2txt {

namespace {

using detail::readLe32;
using detail::readLeInt32;

// Offsets of the file header's fields.
constexpr std::size_t kSampleRateOffset = 4;
constexpr std::size_t kSamplesPerSecondOffset = 8;
constexpr std::size_t kNumChannelsOffset = 12;
constexpr std::size_t kNumBlocksOffset = 16;
constexpr std::size_t kLastBlockSizeOffset = 20;
constexpr std::size_t kFirstBlockTimeOffset = 24;
constexpr std::size_t kLastBlockTimeOffset = 28;
constexpr std::size_t kLastFileOffsetOffset = 32;

bool sampleRateUsable(const FileHeader& header) {
    return header.sampleRate >= kMinSampleRate && header.sampleRate <= kMaxSampleRate;
}

bool samplesPerSecondUsable(const FileHeader& header) {
    return header.samplesPerSecond >= 1 && header.samplesPerSecond <= kMaxSamplesPerSecond;
}

// Each range check comes before the arithmetic that relies on it: a sample rate of 0 would divide
// by zero, and a huge total would overflow the products. Values not derived stay as they were.
void deriveValues(FileHeader& header) {
    if (sampleRateUsable(header)) {
        header.msPerSample = 1000 / header.sampleRate;
    }
    if (samplesPerSecondUsable(header)) {
        // One flag bit a sample, with a byte added because the division rounds down: 1 sample a
        // second gives 60 bits, 60 / 8 + 1 = 8 bytes.
        header.flagLen = header.samplesPerSecond * kBlockSeconds / 8 + 1;
        header.payloadCapacity = header.samplesPerSecond * kPayloadBytesPerSecond;
        header.sampleCapacity = header.samplesPerSecond * kBlockSeconds;
    }
}

}  // namespace

FileHeader parseHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
    const std::uint8_t* at = bytes.data();
    FileHeader header;
    header.headerCheck = readLe32(at);
    header.sampleRate = readLeInt32(at + kSampleRateOffset);
    header.samplesPerSecond = readLeInt32(at + kSamplesPerSecondOffset);
    header.numChannels = readLeInt32(at + kNumChannelsOffset);
    header.numBlocks = readLeInt32(at + kNumBlocksOffset);
    header.lastBlockSize = readLeInt32(at + kLastBlockSizeOffset);
    header.firstBlockTime = readLe32(at + kFirstBlockTimeOffset);
    header.lastBlockTime = readLe32(at + kLastBlockTimeOffset);
    header.lastFileOffset = readLe32(at + kLastFileOffsetOffset);
    deriveValues(header);
    return header;
}

namespace {

// The checks in the order they are reported.
template <typename Visit>
void forEachProblem(const FileHeader& header, Visit visit) {
    // Only the low byte counts, which is the first byte of the file. A visitor returns true to go
    // on to the next check and false to stop.
    if ((header.headerCheck & 0xFFU) != 1 && !visit(Error::badFormatMark)) {
        return;
    }
    if (!sampleRateUsable(header) && !visit(Error::sampleRateOutOfRange)) {
        return;
    }
    if (!samplesPerSecondUsable(header) && !visit(Error::samplesPerSecondOutOfRange)) {
        return;
    }
    if (header.numChannels > kMaxChannels && !visit(Error::tooManyChannels)) {
        return;
    }
    if (header.numChannels < 1) {
        visit(Error::noChannels);
    }
}

}  // namespace

std::vector<Error> headerProblems(const FileHeader& header) {
    std::vector<Error> problems;
    forEachProblem(header, [&](Error problem) {
        problems.push_back(problem);
        return true;
    });
    return problems;
}

Status checkHeader(const FileHeader& header) {
    Status first;
    forEachProblem(header, [&](Error problem) {
        first = failed(problem);
        return false;
    });
    return first;
}

std::int32_t samplesPerChannelCapacity(const FileHeader& header) {
    if (header.numChannels < 1) {
        return 0;
    }
    // For 500 samples a second, 30000 in a block, 4 channels get 7500 each, while 2 channels get
    // 12000 rather than 15000.
    return std::min(kMaxSamplesPerChannel, header.sampleCapacity / header.numChannels);
}

}  // namespace rec2txt
