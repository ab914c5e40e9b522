#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

// The recording file: a file header of fixed size, then data blocks to the
// end of the file. Every multi-byte field is little-endian.

namespace rec2txt {

// A count of milliseconds since midnight: the time of day of a block's
// first sample.
using TimeTick = std::uint32_t;

inline constexpr std::size_t kHeaderSize = 32036;
inline constexpr std::uint64_t kFirstBlockOffset = 32036;
inline constexpr std::size_t kBlockTableSize = 32000;  // 2000 entries of 16 bytes

// A data block: info block, flag array, payload.
inline constexpr std::size_t kInfoBlockSize = 24;
inline constexpr std::uint16_t kCheckId = 0xA55A;

// Limits of the data model.
inline constexpr std::int32_t kMaxChannels = 8;
inline constexpr std::int32_t kMaxSamplesPerChannel = 12000;
inline constexpr std::int32_t kMinSampleRate = 1;
inline constexpr std::int32_t kMaxSampleRate = 1000;
// A block holds at most 60 s of samples, in at most 120 s worth of bytes.
inline constexpr std::int32_t kBlockSeconds = 60;
inline constexpr std::int32_t kPayloadBytesPerSecond = 120;
// The block buffers are samplesPerSecond × 120 bytes, a signed 32-bit size.
inline constexpr std::int32_t kMaxSamplesPerSecond =
    std::numeric_limits<std::int32_t>::max() / kPayloadBytesPerSecond;

inline constexpr std::int64_t kMsPerDay = 86400000;

}  // namespace rec2txt
