// The decoders' kernels for AVX-512 with VBMI and VBMI2, 32 samples at a
// time: of all the stored samples, each sample's bytes spread to its 16-bit
// lane by a byte expand whose mask the flag bits make; of one channel, its
// samples' bytes taken out of the payload by byte permutes.

#include <immintrin.h>

#include <array>
#include <cstring>

#include "decode_kernels.h"

namespace rec2txt::detail {

namespace {

#define REC2TXT_AVX512 \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt")))

// The 32 stored samples whose flag bits are `flags`, from the 64 payload
// bytes at `at`: each sample's first byte to the low byte of its lane and,
// where it is two bytes wide, its second to the high byte; a one-byte
// sample is then widened with its sign.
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

// The only channel of a block: its samples are the stored samples, 32 at a
// time from any of them on.
REC2TXT_AVX512 std::int16_t* onlyChannel(const BlockBytes& bytes, ChannelWalk& walk,
                                         std::int16_t* to, std::int16_t* end) {
    std::size_t bit = walk.bit;
    auto offset = static_cast<std::int32_t>(walk.offset);
    for (; end - to >= 32 && (bit >> 3) + 8 <= static_cast<std::size_t>(bytes.flagLength) &&
           bytes.payloadLength - offset >= 64;
         bit += 32, to += 32) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.flags + (bit >> 3), sizeof word);
        const auto flags = static_cast<std::uint32_t>(word >> (bit & 7));
        _mm512_storeu_si512(to, samplesOfWord(bytes.payload + offset, flags));
        offset += 32 + __builtin_popcount(flags);
    }
    walk.bit = bit;
    walk.offset = static_cast<std::size_t>(offset);
    return to;
}

// 32 samples of one channel of several at a time, in four rounds of eight:
// one byte permute takes each lane's two flag bytes out of the 64 from the
// first sample's, a shift and a mask its group of flag bits; their bit
// counts give the steps between the samples' payload offsets, and prefix
// sums within each round the offsets from the round's first sample. Each
// round's samples lie within the 128 payload bytes from its first, out of
// which a two-register byte permute takes them.
struct RoundLanes {
    __m512i pairIndex;   // lane's two flag bytes, counted from the first sample's
    __m512i pairShift;   // the lane's first flag bit in them
    __m512i groupMask;   // the flag bits of one sample of every channel
    __m512i step;        // the number of channels
    std::int32_t bytes;  // flag bytes eight samples span
};

REC2TXT_AVX512 RoundLanes roundLanes(const ChannelWalk& walk) {
    alignas(64) std::array<std::uint8_t, 64> index{};
    alignas(64) std::array<std::uint16_t, 32> shift{};
    for (std::size_t round = 0; round < 4; ++round) {
        for (std::size_t lane = 0; lane < 8; ++lane) {
            const std::size_t bit = (walk.bit & 7) + lane * walk.step;
            const std::size_t byte = round * walk.step + (bit >> 3);
            index[16 * round + 2 * lane] = static_cast<std::uint8_t>(byte);
            index[16 * round + 2 * lane + 1] = static_cast<std::uint8_t>(byte + 1);
            shift[8 * round + lane] = static_cast<std::uint16_t>(bit & 7);
        }
    }
    return {_mm512_load_si512(index.data()), _mm512_load_si512(shift.data()),
            _mm512_set1_epi16(static_cast<std::int16_t>(walk.groupMask)),
            _mm512_set1_epi16(static_cast<std::int16_t>(walk.step)),
            static_cast<std::int32_t>(walk.step)};
}

REC2TXT_AVX512 __m512i bitsInLanes(__m512i groups) {
    // 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4 in every 16 bytes.
    constexpr long long kLow = 0x0302020102010100;
    constexpr long long kHigh = 0x0403030203020201;
    const __m512i nibbleBits = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
    const __m512i low = _mm512_and_si512(groups, _mm512_set1_epi16(0x0F));
    return _mm512_add_epi16(_mm512_shuffle_epi8(nibbleBits, low),
                            _mm512_shuffle_epi8(nibbleBits, _mm512_srli_epi16(groups, 4)));
}

// The round's samples, into its 16 bytes of the result.
REC2TXT_AVX512 __m512i roundSamples(__m512i into, std::uint64_t roundBytes, const std::uint8_t* at,
                                    __m512i pairIndex) {
    const __m512i taken =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(at), pairIndex, _mm512_loadu_si512(at + 64));
    return _mm512_mask_blend_epi8(roundBytes, into, taken);
}

REC2TXT_AVX512 std::int16_t* roundsOfChannel(const BlockBytes& bytes, ChannelWalk& walk,
                                             std::int16_t* to, std::int16_t* end) {
    const RoundLanes lanes = roundLanes(walk);
    alignas(64) std::array<std::uint16_t, 32> sumsOfLanes{};
    auto bit = static_cast<std::int32_t>(walk.bit);
    auto offset = static_cast<std::int32_t>(walk.offset);
    // A round's samples take at most 16 bytes a channel, the 128 bytes read
    // from its first included.
    for (; end - to >= 32 && (bit >> 3) + 64 <= bytes.flagLength &&
           bytes.payloadLength - offset >= 48 * lanes.bytes + 128;
         to += 32) {
        const __m512i pairs = _mm512_maskz_permutexvar_epi8(
            ~__mmask64{0}, lanes.pairIndex, _mm512_loadu_si512(bytes.flags + (bit >> 3)));
        const __m512i groups =
            _mm512_and_si512(_mm512_srlv_epi16(pairs, lanes.pairShift), lanes.groupMask);
        const __m512i steps = _mm512_add_epi16(bitsInLanes(groups), lanes.step);
        __m512i sums = _mm512_add_epi16(steps, _mm512_bslli_epi128(steps, 2));
        sums = _mm512_add_epi16(sums, _mm512_bslli_epi128(sums, 4));
        sums = _mm512_add_epi16(sums, _mm512_bslli_epi128(sums, 8));
        // Each sample's first byte and the one after it, from its round's first.
        const __m512i starts = _mm512_sub_epi16(sums, steps);
        const __m512i pairIndex = _mm512_add_epi16(
            _mm512_mullo_epi16(starts, _mm512_set1_epi16(257)), _mm512_set1_epi16(256));
        _mm512_store_si512(sumsOfLanes.data(), sums);
        const std::uint8_t* at = bytes.payload + offset;
        __m512i samples = _mm512_setzero_si512();
        for (std::size_t round = 0; round < 4; ++round) {
            samples = roundSamples(samples, std::uint64_t{0xFFFF} << (16 * round), at, pairIndex);
            at += sumsOfLanes[8 * round + 7];  // the round's total
        }
        const __m512i narrow = _mm512_srai_epi16(_mm512_slli_epi16(samples, 8), 8);
        const __mmask32 wide = _mm512_test_epi16_mask(groups, _mm512_set1_epi16(1));
        _mm512_storeu_si512(to, _mm512_mask_mov_epi16(narrow, wide, samples));
        offset = static_cast<std::int32_t>(at - bytes.payload);
        bit += 32 * lanes.bytes;
    }
    walk.bit = static_cast<std::size_t>(bit);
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
    for (; end - k >= 32 && bytes.payloadLength - position >= 64; k += 32) {
        const std::uint32_t flags = wordAt(bytes.flags + (k >> 3));
        _mm512_storeu_si512(out + (k - start), samplesOfWord(bytes.payload + position, flags));
        position += 32 + __builtin_popcount(flags);
    }
    walk = {k, position};
    return (k - start) + decodeStoredAvx2(bytes, end, walk, out + (k - start));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt"))) std::int16_t*
decodeChannelAvx512(const BlockBytes& bytes, ChannelWalk& walk, std::int16_t* to,
                    std::int16_t* end) {
    to = walk.step == 1 ? onlyChannel(bytes, walk, to, end) : roundsOfChannel(bytes, walk, to, end);
    return decodeChannelAvx2(bytes, walk, to, end);
}

}  // namespace rec2txt::detail
