#pragma once

#include <cstddef>
#include <cstdint>

// The recording file: a fixed file header, then data blocks to the end of the
// file. Every multi-byte field is little-endian.

inline constexpr std::size_t kHeaderSize = 32036;
inline constexpr long kFirstBlockOffset = 32036;

// File header field offsets.
inline constexpr std::size_t kHeaderCheckOffset = 0;
inline constexpr std::size_t kSampleRateOffset = 4;
inline constexpr std::size_t kSamplesPerSecondOffset = 8;
inline constexpr std::size_t kNumChannelsOffset = 12;
inline constexpr std::size_t kNumBlocksOffset = 16;
inline constexpr std::size_t kLastBlockSizeOffset = 20;
inline constexpr std::size_t kFirstBlockTimeOffset = 24;
inline constexpr std::size_t kLastBlockTimeOffset = 28;
inline constexpr std::size_t kLastFileOffsetOffset = 32;

// Info block: the first 24 bytes of every data block.
inline constexpr std::size_t kInfoBlockSize = 24;
inline constexpr std::size_t kCheckIdOffset = 0;
inline constexpr std::size_t kBlockTickOffset = 16;
inline constexpr std::size_t kBlockSizeOffset = 20;
inline constexpr std::uint16_t kCheckId = 0xA55A;

// Limits of the data model.
inline constexpr std::int32_t kMaxChannels = 8;
inline constexpr std::int32_t kMaxSamplesPerChannel = 12000;
inline constexpr std::int32_t kMinSampleRate = 1;
inline constexpr std::int32_t kMaxSampleRate = 1000;
// A block holds at most 60 s of samples in at most 120 s worth of bytes.
inline constexpr std::int32_t kBlockSeconds = 60;
inline constexpr std::int32_t kPayloadBytesPerSecond = 120;

inline std::uint16_t readLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::int32_t readLeInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(readLe32(bytes));
}
