#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/recording_writer.h"

// The block reader harness's input: five bytes that choose a file header the
// header phase accepts (1 to 8 channels, sample rate 1 to 1000, 1 to 4000
// samples per second), then the bytes that follow the header in the file.
struct BlockInput {
    HeaderFields header;
    std::span<const std::uint8_t> blocks;
};

inline constexpr std::size_t kHeaderChoiceBytes = 5;
inline constexpr std::int32_t kMostSamplesPerSecond = 4000;

BlockInput splitBlockInput(const std::uint8_t* data, std::size_t size);

// The input that splitBlockInput turns back into header and blocks; the
// header's fields must lie in the ranges above.
std::vector<std::uint8_t> joinBlockInput(const HeaderFields& header,
                                         std::span<const std::uint8_t> blocks);
