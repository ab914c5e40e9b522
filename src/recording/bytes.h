/*
 * Puts integers together byte by byte, lowest first, so that neither the host's byte order nor
 * alignment matters: 0x34, 0x12 reads as 0x1234.
 */
#pragma once

#include <cstdint>

// Little-endian fields of the recording's bytes.

namespace rec2txt::detail {

inline std::uint16_t readLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t readLe32(const std::uint8_t* bytes) {
    // Widened before shifting, as a top byte of 0x80 or more would not fit a signed int.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::int32_t readLeInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(readLe32(bytes));
}

}  // namespace rec2txt::detail
