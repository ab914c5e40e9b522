// The decoders' kernels for AVX2: the SSSE3 kernels' byte shuffles on two
// halves of 16 bytes at once.

#include <immintrin.h>

#include <array>
#include <cstring>

#include "decode_kernels.h"
#include "decode_tables.h"

namespace rec2txt::detail {

namespace {

#define REC2TXT_AVX2 __attribute__((target("avx2,popcnt")))

REC2TXT_AVX2 __m256i loadHalves(const void* low, const void* high) {
    return _mm256_loadu2_m128i(static_cast<const __m128i*>(high), static_cast<const __m128i*>(low));
}

REC2TXT_AVX2 __m256i load32(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
}

// The sixteen samples of two flag bytes, from the 16 payload bytes at each
// byte's first sample.
REC2TXT_AVX2 __m256i samplesOfBytes(const std::uint8_t* first, std::uint32_t firstByte,
                                    const std::uint8_t* second, std::uint32_t secondByte) {
    const __m256i bytes = loadHalves(first, second);
    const __m256i signs = _mm256_cmpgt_epi8(_mm256_setzero_si256(), bytes);
    const SampleShuffle& one = kSampleShuffles[firstByte];
    const SampleShuffle& two = kSampleShuffles[secondByte];
    return _mm256_or_si256(
        _mm256_shuffle_epi8(bytes, loadHalves(one.low.data(), two.low.data())),
        _mm256_shuffle_epi8(signs, loadHalves(one.sign.data(), two.sign.data())));
}

// Sixteen samples of one channel at a time, as the SSSE3 kernel takes
// eight: the high half's samples lie step flag bytes after the low half's,
// at the same bits of them, so that both halves shuffle alike.
struct ChannelLanes {
    __m256i pairIndex;   // the flag bytes of each lane's flag bits, from its half's first
    __m256i pairScale;   // 2^(8 - the lane's first flag bit in them)
    __m256i groupMask;   // the flag bits of one sample of every channel
    __m256i step;        // the number of channels
    std::int32_t bytes;  // flag bytes eight samples span
};

REC2TXT_AVX2 ChannelLanes channelLanes(const ChannelWalk& walk) {
    alignas(32) std::array<std::uint8_t, 32> index{};
    alignas(32) std::array<std::uint16_t, 16> scale{};
    for (std::size_t lane = 0; lane < 8; ++lane) {
        const std::size_t bit = (walk.bit & 7) + lane * walk.step;
        for (std::size_t half = 0; half < 2; ++half) {
            index[16 * half + 2 * lane] = static_cast<std::uint8_t>(bit >> 3);
            index[16 * half + 2 * lane + 1] = static_cast<std::uint8_t>((bit >> 3) + 1);
            scale[8 * half + lane] = static_cast<std::uint16_t>(1U << (8 - (bit & 7)));
        }
    }
    return {load32(index.data()), load32(scale.data()),
            _mm256_set1_epi16(static_cast<std::int16_t>(walk.groupMask)),
            _mm256_set1_epi16(static_cast<std::int16_t>(walk.step)),
            static_cast<std::int32_t>(walk.step)};
}

REC2TXT_AVX2 __m256i groupsAt(const ChannelLanes& lanes, const std::uint8_t* flags) {
    const __m256i pairs =
        _mm256_shuffle_epi8(loadHalves(flags, flags + lanes.bytes), lanes.pairIndex);
    return _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(pairs, lanes.pairScale), 8),
                            lanes.groupMask);
}

REC2TXT_AVX2 __m256i bitsInLanes(__m256i groups) {
    const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_and_si256(groups, _mm256_set1_epi16(0x0F));
    return _mm256_add_epi16(_mm256_shuffle_epi8(nibbleBits, low),
                            _mm256_shuffle_epi8(nibbleBits, _mm256_srli_epi16(groups, 4)));
}

// Inclusive prefix sums of the sixteen lanes.
REC2TXT_AVX2 __m256i prefixSums(__m256i steps) {
    __m256i sums = _mm256_add_epi16(steps, _mm256_slli_si256(steps, 2));
    sums = _mm256_add_epi16(sums, _mm256_slli_si256(sums, 4));
    sums = _mm256_add_epi16(sums, _mm256_slli_si256(sums, 8));
    // The low half's total, word 7, added to every lane of the high half.
    const __m256i lastOfLow =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                         14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i lowInBoth = _mm256_permute2x128_si256(sums, sums, 0x00);
    return _mm256_add_epi16(sums, _mm256_shuffle_epi8(lowInBoth, lastOfLow));
}

REC2TXT_AVX2 __m256i widenNarrow(__m256i pairs, __m256i groups) {
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i wide = _mm256_cmpeq_epi16(_mm256_and_si256(groups, one), one);
    const __m256i narrow = _mm256_srai_epi16(_mm256_slli_epi16(pairs, 8), 8);
    return _mm256_blendv_epi8(narrow, pairs, wide);
}

// A sample's two bytes, as a lane takes them.
REC2TXT_AVX2 std::int16_t pairAt(const std::uint8_t* at) {
    std::int16_t pair = 0;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

// Four samples' two bytes into the low 64 bits of a register.
REC2TXT_AVX2 __m128i fourPairs(const std::uint8_t* at, const std::uint16_t* starts) {
    __m128i pairs = _mm_cvtsi32_si128(pairAt(at + starts[0]));
    pairs = _mm_insert_epi16(pairs, pairAt(at + starts[1]), 1);
    pairs = _mm_insert_epi16(pairs, pairAt(at + starts[2]), 2);
    return _mm_insert_epi16(pairs, pairAt(at + starts[3]), 3);
}

#undef REC2TXT_AVX2

}  // namespace

__attribute__((target("avx2,popcnt"))) std::int32_t decodeStoredAvx2(const BlockBytes& bytes,
                                                                     std::int32_t end,
                                                                     StoredWalk& walk,
                                                                     std::int16_t* out) {
    const std::int32_t start = walk.sample;
    std::int32_t k = walk.sample;
    std::int32_t position = walk.position;
    // The second byte's samples start at most 16 bytes after the first's.
    for (; end - k >= 16 && bytes.payloadLength - position >= 32; k += 16) {
        const std::uint32_t first = bytes.flags[k >> 3];
        const std::uint32_t second = bytes.flags[(k >> 3) + 1];
        const std::int32_t middle = position + 8 + __builtin_popcount(first);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + (k - start)),
            samplesOfBytes(bytes.payload + position, first, bytes.payload + middle, second));
        position = middle + 8 + __builtin_popcount(second);
    }
    walk = {k, position};
    return (k - start) + decodeStoredSsse3(bytes, end, walk, out + (k - start));
}

__attribute__((target("avx2,popcnt"))) std::int16_t* decodeChannelAvx2(const BlockBytes& bytes,
                                                                       ChannelWalk& walk,
                                                                       std::int16_t* to,
                                                                       std::int16_t* end) {
    const ChannelLanes lanes = channelLanes(walk);
    auto bit = static_cast<std::int32_t>(walk.bit);
    auto offset = static_cast<std::int32_t>(walk.offset);
    alignas(32) std::array<std::uint16_t, 16> starts{};
    // The flags of sixteen samples lie in the two runs of 16 flag bytes
    // read, and their payload within 32 bytes a channel, two of which are
    // read a sample.
    for (; end - to >= 16 && (bit >> 3) + lanes.bytes + 16 <= bytes.flagLength &&
           bytes.payloadLength - offset >= 32 * lanes.bytes;
         to += 16) {
        const __m256i groups = groupsAt(lanes, bytes.flags + (bit >> 3));
        const __m256i steps = _mm256_add_epi16(bitsInLanes(groups), lanes.step);
        const __m256i sums = prefixSums(steps);
        _mm256_store_si256(reinterpret_cast<__m256i*>(starts.data()),
                           _mm256_sub_epi16(sums, steps));
        const std::uint8_t* at = bytes.payload + offset;
        const __m128i low =
            _mm_unpacklo_epi64(fourPairs(at, starts.data()), fourPairs(at, starts.data() + 4));
        const __m128i high =
            _mm_unpacklo_epi64(fourPairs(at, starts.data() + 8), fourPairs(at, starts.data() + 12));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            widenNarrow(_mm256_set_m128i(high, low), groups));
        offset += _mm256_extract_epi16(sums, 15);
        bit += 16 * lanes.bytes;
    }
    walk.bit = static_cast<std::size_t>(bit);
    walk.offset = static_cast<std::size_t>(offset);
    return decodeChannelSsse3(bytes, walk, to, end);
}

}  // namespace rec2txt::detail
