/*
 * Maps fuzzer bytes to a header plus block bytes and back. Splitting reduces each field by a
 * modulus, so any bytes give a header in range; joining refuses fields outside those ranges and
 * stores each one less one.
 */
#include "support/block_input.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Low byte first: E7 03 is 999, which with range 1000 stays 999 and gives a sample rate of 1000.
std::int32_t choice(const std::uint8_t* bytes, std::size_t at, std::int32_t range) {
    return static_cast<std::int32_t>((bytes[at] | (bytes[at + 1] << 8)) % range);
}

void put16(std::vector<std::uint8_t>& out, std::int32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

BlockInput splitBlockInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t chosen[kHeaderChoiceBytes] = {};
    const std::size_t given = std::min(size, kHeaderChoiceBytes);
    // Bytes missing from a short input stay zero, which chooses 1 for their field.
    std::copy(data, data + given, chosen);
    BlockInput input;
    input.header.numChannels = 1 + chosen[0] % 8;
    input.header.sampleRate = 1 + choice(chosen, 1, 1000);
    input.header.samplesPerSecond = 1 + choice(chosen, 3, kMostSamplesPerSecond);
    // A view into data, not a copy, so data must outlive the result.
    input.blocks = std::span<const std::uint8_t>(data + given, size - given);
    return input;
}

std::vector<std::uint8_t> joinBlockInput(const HeaderFields& header,
                                         std::span<const std::uint8_t> blocks) {
    if (header.numChannels < 1 || header.numChannels > 8 || header.sampleRate < 1 ||
        header.sampleRate > 1000 || header.samplesPerSecond < 1 ||
        header.samplesPerSecond > kMostSamplesPerSecond) {
        throw std::invalid_argument("header outside the harness's choices");
    }
    std::vector<std::uint8_t> input{static_cast<std::uint8_t>(header.numChannels - 1)};
    put16(input, header.sampleRate - 1);
    put16(input, header.samplesPerSecond - 1);
    input.insert(input.end(), blocks.begin(), blocks.end());
    return input;
}
