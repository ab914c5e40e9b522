#include "rec2txt/resync.h"

#include <algorithm>
#include <vector>

#include "rec2txt/block_reader.h"
#include "rec2txt/decode.h"

namespace rec2txt {

namespace {

constexpr std::size_t kScanChunk = 65536;
constexpr std::uint8_t kMarkLow = kCheckId & 0xFF;  // the check id's bytes as stored
constexpr std::uint8_t kMarkHigh = kCheckId >> 8;

// The most samples a block the reader accepts can hold.
std::int64_t mostSamples(const FileHeader& header) {
    return std::min<std::int64_t>(
        header.sampleCapacity, std::int64_t{header.numChannels} * (kMaxSamplesPerChannel + 1) - 1);
}

// Flag bytes the walk over a payload of the longest accepted length can
// reach: 8 samples a byte, each at least a byte of payload, and one more.
std::size_t mostFlagBytesNeeded(const FileHeader& header) {
    const std::int64_t longestPayload = 2 * mostSamples(header);
    return static_cast<std::size_t>(std::min<std::int64_t>(header.flagLen, longestPayload / 8 + 2));
}

struct Candidate {
    const Recording& recording;
    const ResyncContext& context;
    std::vector<std::uint8_t>& flags;  // room for mostFlagBytesNeeded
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

// Whether the block's size and samples fit the header's buffers. Only the
// flags that the walk over its payload reaches are read: a payload longer
// than twice the most samples allowed holds too many whatever its flags say.
Result<bool> sizeAndSamplesFit(const Candidate& candidate, std::uint64_t offset,
                               const InfoBlock& info) {
    const FileHeader& header = candidate.recording.header();
    const std::int64_t payloadLength =
        std::int64_t{info.blockSize} - header.flagLen - static_cast<std::int64_t>(kInfoBlockSize);
    if (payloadLength < 0 || payloadLength > header.payloadCapacity ||
        (payloadLength + 1) / 2 > mostSamples(header)) {
        return false;
    }
    const auto reached =
        static_cast<std::size_t>(std::min<std::int64_t>(header.flagLen, payloadLength / 8 + 2));
    const std::span<std::uint8_t> flags = std::span(candidate.flags).first(reached);
    std::size_t got = 0;
    const Status read = candidate.recording.readAt(offset + kInfoBlockSize, flags, got);
    if (!read.ok()) {
        return read;
    }
    if (got < flags.size()) {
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

Result<std::optional<ResyncPoint>> plausibleBlockAt(const Candidate& candidate,
                                                    std::uint64_t offset) {
    std::uint8_t bytes[kInfoBlockSize];
    std::size_t got = 0;
    const Status read = candidate.recording.readAt(offset, bytes, got);
    if (!read.ok()) {
        return read;
    }
    if (got < kInfoBlockSize) {
        return std::optional<ResyncPoint>();
    }
    const InfoBlock info = parseInfoBlock(bytes);
    if (info.checkId != kCheckId || !timeFits(info, candidate.context)) {
        return std::optional<ResyncPoint>();
    }
    const Result<bool> fits = sizeAndSamplesFit(candidate, offset, info);
    if (!fits || !*fits) {
        return fits ? Result<std::optional<ResyncPoint>>(std::nullopt) : fits.status();
    }
    const Result<bool> followed = followedByBlockOrEnd(
        candidate.recording, offset + static_cast<std::uint64_t>(info.blockSize));
    if (!followed || !*followed) {
        return followed ? Result<std::optional<ResyncPoint>>(std::nullopt) : followed.status();
    }
    return std::optional<ResyncPoint>(
        ResyncPoint{offset, blockFullTime(info.blockDate, info.blockTick)});
}

}  // namespace

Result<std::optional<ResyncPoint>> findNextBlock(const Recording& recording, std::uint64_t from,
                                                 const ResyncContext& context) {
    if (!recording.seekable()) {
        return failed(Error::cannotReposition);
    }
    const Status usable = checkHeader(recording.header());
    if (!usable.ok()) {
        return usable;
    }
    std::vector<std::uint8_t> flags(mostFlagBytesNeeded(recording.header()));
    const Candidate candidate{recording, context, flags};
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
            Result<std::optional<ResyncPoint>> found = plausibleBlockAt(candidate, at + i);
            if (!found || *found) {
                return found;
            }
        }
        if (got < chunk.size()) {
            return std::optional<ResyncPoint>();
        }
    }
}

}  // namespace rec2txt
