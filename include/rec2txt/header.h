#pragma once

#include "rec2txt/export.h"

#include <cstdint>
#include <span>
#include <vector>

#include "rec2txt/error.h"
#include "rec2txt/format.h"

namespace rec2txt {

// The file header as stored, field by field, and the values derived from it.
struct FileHeader {
    std::uint32_t headerCheck = 0;      // format mark: its low byte must be 1
    std::int32_t sampleRate = 0;        // samples per second of one channel
    std::int32_t samplesPerSecond = 0;  // of all channels together
    std::int32_t numChannels = 0;
    std::int32_t numBlocks = 0;  // as the recorder wrote it; reading does not rely on it
    std::int32_t lastBlockSize = 0;
    std::uint32_t firstBlockTime = 0;  // seconds since 1970-01-01 UTC; 0 means not recorded
    std::uint32_t lastBlockTime = 0;
    std::uint32_t lastFileOffset = 0;
    // The block table, 2000 entries of 16 bytes that nothing interprets,
    // stays in the header's bytes (Recording::blockTable).

    // Derived; 0 where the fields they come from are out of range.
    std::int32_t msPerSample = 0;      // 1000 / sampleRate, the fraction dropped
    std::int32_t flagLen = 0;          // bytes of every block's flag array
    std::int32_t payloadCapacity = 0;  // most payload bytes of a block
    std::int32_t sampleCapacity = 0;   // most samples of a block, all channels
};

// The fields of the bytes of a file header; never fails.
[[nodiscard]] REC2TXT_EXPORT FileHeader
parseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

// What is wrong with a header, in this order: the format mark, sampleRate,
// samplesPerSecond, too many channels, no channels. Empty for a header that
// blocks can be read with.
[[nodiscard]] REC2TXT_EXPORT std::vector<Error> headerProblems(const FileHeader& header);

// The first of headerProblems, or Error::none.
[[nodiscard]] REC2TXT_EXPORT Status checkHeader(const FileHeader& header);

// The most samples of one channel a block can hold under the header.
[[nodiscard]] REC2TXT_EXPORT std::int32_t samplesPerChannelCapacity(const FileHeader& header);

}  // namespace rec2txt
