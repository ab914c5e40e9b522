// The decoders' kernels for AVX-512 with VBMI2: 32 samples at a time, each
// sample's bytes spread to its 16-bit lane by a byte expand whose mask the
// flag bits make.

#include <immintrin.h>

#include <cstring>

#include "decode_kernels.h"

namespace rec2txt::detail {

namespace {

#define REC2TXT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt")))

// Up to this many channels, a channel is taken out of the whole block's
// samples, 32 at a time; with more, the AVX2 kernel that reads only the
// channel's own samples is faster.
constexpr std::size_t kMostChannelsExpanded = 4;

// The 32 stored samples whose flag bits are `flags`, from the 64 payload
// bytes at `at`: each sample's first byte to the low byte of its lane, its
// second, where it is two bytes wide, to the high byte, and the sign of a
// one-byte sample to the high byte of its lane.
REC2TXT_AVX512 __m512i samplesOfWord(const std::uint8_t* at, std::uint32_t flags) {
    constexpr std::uint64_t kLowBytes = 0x5555555555555555ULL;
    const std::uint64_t bytesTaken = kLowBytes | _pdep_u64(flags, ~kLowBytes);
    const __m512i pairs = _mm512_maskz_expand_epi8(bytesTaken, _mm512_loadu_si512(at));
    const __m512i narrow = _mm512_srai_epi16(_mm512_slli_epi16(pairs, 8), 8);
    return _mm512_mask_mov_epi16(narrow, flags, pairs);
}

REC2TXT_AVX512 std::uint32_t wordAt(const std::uint8_t* at) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// 32 flag bits from any bit on: the 8 flag bytes from its byte must be there.
REC2TXT_AVX512 std::uint32_t flagBitsAt(const std::uint8_t* flags, std::size_t bit) {
    std::uint64_t word = 0;
    std::memcpy(&word, flags + (bit >> 3), sizeof word);
    return static_cast<std::uint32_t>(word >> (bit & 7));
}

// Every step-th bit from bit 0 on.
constexpr std::uint64_t everyStepth(std::size_t step) {
    std::uint64_t bits = 0;
    for (std::size_t bit = 0; bit < 64; bit += step) {
        bits |= std::uint64_t{1} << bit;
    }
    return bits;
}

// One channel of at most kMostChannelsExpanded: 32 stored samples decoded
// at a time from the channel's next sample on, and the channel's own
// compressed out of them.
REC2TXT_AVX512 std::int16_t* expandChannel(const BlockBytes& bytes, ChannelWalk& walk,
                                           std::int16_t* to, std::int16_t* end) {
    const std::uint64_t ofChannel = everyStepth(walk.step);
    const auto advance = static_cast<std::int32_t>(32 % walk.step);
    const auto step = static_cast<std::int32_t>(walk.step);
    std::size_t bit = walk.bit;
    auto offset = static_cast<std::int32_t>(walk.offset);
    std::int32_t phase = 0;  // where the channel's first sample lies among the 32
    for (; end - to >= 32 && (bit >> 3) + 8 <= static_cast<std::size_t>(bytes.flagLength) &&
           offset + 64 <= bytes.payloadLength;
         bit += 32) {
        const std::uint32_t flags = flagBitsAt(bytes.flags, bit);
        const auto lanes = static_cast<std::uint32_t>(ofChannel << phase);
        const __m512i mine =
            _mm512_maskz_compress_epi16(lanes, samplesOfWord(bytes.payload + offset, flags));
        const std::int32_t taken = __builtin_popcount(lanes);
        // Only the samples taken are written, as the portable walk writes.
        _mm512_mask_storeu_epi16(to, _bzhi_u32(~0U, static_cast<std::uint32_t>(taken)), mine);
        to += taken;
        offset += 32 + __builtin_popcount(flags);
        phase = phase >= advance ? phase - advance : phase - advance + step;
    }
    // On to the channel's next sample, phase samples on.
    for (std::int32_t passed = 0; passed < phase; ++passed, ++bit) {
        offset += 1 + ((bytes.flags[bit >> 3] >> (bit & 7)) & 1);
    }
    walk.bit = bit;
    walk.offset = static_cast<std::size_t>(offset);
    return to;
}

#undef REC2TXT_AVX512

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt"))) std::int32_t decodeStoredAvx512(
    const BlockBytes& bytes, std::int32_t end, StoredWalk& walk, std::int16_t* out) {
    const std::int32_t start = walk.sample;
    std::int32_t k = walk.sample;
    std::int32_t position = walk.position;
    for (; k + 32 <= end && position + 64 <= bytes.payloadLength; k += 32) {
        const std::uint32_t flags = wordAt(bytes.flags + (k >> 3));
        _mm512_storeu_si512(out + (k - start), samplesOfWord(bytes.payload + position, flags));
        position += 32 + __builtin_popcount(flags);
    }
    walk = {k, position};
    return (k - start) + decodeStoredAvx2(bytes, end, walk, out + (k - start));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi2,popcnt"))) std::int16_t*
decodeChannelAvx512(const BlockBytes& bytes, ChannelWalk& walk, std::int16_t* to,
                    std::int16_t* end) {
    if (walk.step <= kMostChannelsExpanded) {
        to = expandChannel(bytes, walk, to, end);
    }
    return decodeChannelAvx2(bytes, walk, to, end);
}

}  // namespace rec2txt::detail
