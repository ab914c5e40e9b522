#include "rec2txt/resync.h"

#include <cstring>
#include <memory>
#include <vector>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"

namespace rec2txt {

namespace {

constexpr std::size_t kScanChunk = 65536;
constexpr std::uint8_t kMarkLow = kCheckId & 0xFF;  // the check id's bytes as stored
constexpr std::uint8_t kMarkHigh = kCheckId >> 8;

struct Candidate {
    const Recording& recording;
    const ResyncContext& context;
    std::vector<std::uint8_t>& bytes;  // an info block and a flag array
};

bool timeFits(const InfoBlock& info, const ResyncContext& context) {
    if (info.blockTick >= kMsPerDay) {
        return false;
    }
    if (!context.previousStart) {
        return true;
    }
    const UnixMs start = blockFullTime(info.blockDate, info.blockTick);
    return start > *context.previousStart && start - *context.previousStart <= context.maxJumpMs;
}

bool sizeAndSamplesFit(const FileHeader& header, const InfoBlock& info,
                       std::span<const std::uint8_t> flags) {
    const std::int64_t payloadLength =
        std::int64_t{info.blockSize} - header.flagLen - static_cast<std::int64_t>(kInfoBlockSize);
    if (payloadLength < 0 || payloadLength > header.payloadCapacity) {
        return false;
    }
    const std::int32_t samples = countSamples(flags, static_cast<std::int32_t>(payloadLength));
    return samples <= header.sampleCapacity &&
           samples / header.numChannels <= kMaxSamplesPerChannel;
}

// The end of the data, or another block's check id, right after the block.
// A block that runs past the end of the file is not followed by its end.
Result<bool> followedByBlockOrEnd(const Recording& recording, std::uint64_t next) {
    if (const std::optional<std::uint64_t> size = recording.fileSize(); size && next > *size) {
        return false;
    }
    std::uint8_t info[kInfoBlockSize];
    std::size_t got = 0;
    const Status read = recording.readAt(next, info, got);
    if (!read.ok()) {
        return read;
    }
    return got < kInfoBlockSize || (info[0] == kMarkLow && info[1] == kMarkHigh);
}

Result<bool> isPlausibleBlock(const Candidate& candidate, std::uint64_t offset) {
    const FileHeader& header = candidate.recording.header();
    std::size_t got = 0;
    const Status read = candidate.recording.readAt(offset, candidate.bytes, got);
    if (!read.ok()) {
        return read;
    }
    if (got < candidate.bytes.size()) {
        return false;
    }
    const InfoBlock info = parseInfoBlock(std::span(candidate.bytes).first<kInfoBlockSize>());
    const std::span<const std::uint8_t> flags = std::span(candidate.bytes).subspan(kInfoBlockSize);
    if (info.checkId != kCheckId || !timeFits(info, candidate.context) ||
        !sizeAndSamplesFit(header, info, flags)) {
        return false;
    }
    return followedByBlockOrEnd(candidate.recording,
                                offset + static_cast<std::uint64_t>(info.blockSize));
}

}  // namespace

Result<std::optional<std::uint64_t>> findNextBlock(const Recording& recording, std::uint64_t from,
                                                   const ResyncContext& context) {
    if (!recording.seekable()) {
        return failed(Error::cannotReposition);
    }
    const Status usable = checkHeader(recording.header());
    if (!usable.ok()) {
        return usable;
    }
    std::vector<std::uint8_t> blockHead(kInfoBlockSize +
                                        static_cast<std::size_t>(recording.header().flagLen));
    const Candidate candidate{recording, context, blockHead};
    std::vector<std::uint8_t> chunk(kScanChunk);
    // Chunks overlap by a byte, so a mark split between two is seen.
    for (std::uint64_t at = from;; at += kScanChunk - 1) {
        std::size_t got = 0;
        const Status read = recording.readAt(at, chunk, got);
        if (!read.ok()) {
            return read;
        }
        for (std::size_t i = 0; i + 1 < got; ++i) {
            if (chunk[i] != kMarkLow || chunk[i + 1] != kMarkHigh) {
                continue;
            }
            const Result<bool> plausible = isPlausibleBlock(candidate, at + i);
            if (!plausible) {
                return plausible.status();
            }
            if (*plausible) {
                return std::optional<std::uint64_t>(at + i);
            }
        }
        if (got < chunk.size()) {
            return std::optional<std::uint64_t>();
        }
    }
}

}  // namespace rec2txt
