// The decoders' kernels for SSSE3 (with POPCNT): byte shuffles of 16 bytes.

#include <immintrin.h>

#include <array>
#include <cstring>

#include "decode_kernels.h"
#include "decode_tables.h"

namespace rec2txt::detail {

namespace {

#define REC2TXT_SSSE3 __attribute__((target("ssse3,popcnt")))

REC2TXT_SSSE3 __m128i load16(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// The eight samples of one flag byte from the 16 payload bytes at `at`.
REC2TXT_SSSE3 __m128i samplesOfByte(const std::uint8_t* at, std::uint32_t byte) {
    const __m128i bytes = load16(at);
    const __m128i signs = _mm_cmpgt_epi8(_mm_setzero_si128(), bytes);
    const SampleShuffle& shuffle = kSampleShuffles[byte];
    return _mm_or_si128(_mm_shuffle_epi8(bytes, load16(shuffle.low.data())),
                        _mm_shuffle_epi8(signs, load16(shuffle.sign.data())));
}

// Eight samples of one channel at a time, stored samples bit, bit + step,
// ... and so on: from the flag bits of each, the steps between their
// payload offsets (its own step plus its wide samples) and their prefix
// sums; then each sample's two bytes, the second cleared by the sign of the
// first where the sample is one byte wide.
struct ChannelLanes {
    __m128i pairIndex;   // the flag bytes of each lane's flag bits, from the first
    __m128i pairScale;   // 2^(8 - the lane's first flag bit in them)
    __m128i groupMask;   // the flag bits of one sample of every channel
    __m128i step;        // the number of channels
    std::int32_t bytes;  // flag bytes a round of eight samples spans
};

REC2TXT_SSSE3 ChannelLanes channelLanes(const ChannelWalk& walk) {
    alignas(16) std::array<std::uint8_t, 16> index{};
    alignas(16) std::array<std::uint16_t, 8> scale{};
    for (std::size_t lane = 0; lane < 8; ++lane) {
        const std::size_t bit = (walk.bit & 7) + lane * walk.step;
        index[2 * lane] = static_cast<std::uint8_t>(bit >> 3);
        index[2 * lane + 1] = static_cast<std::uint8_t>((bit >> 3) + 1);
        scale[lane] = static_cast<std::uint16_t>(1U << (8 - (bit & 7)));
    }
    return {load16(index.data()), load16(scale.data()),
            _mm_set1_epi16(static_cast<std::int16_t>(walk.groupMask)),
            _mm_set1_epi16(static_cast<std::int16_t>(walk.step)),
            static_cast<std::int32_t>(walk.step)};
}

// The flag bits of each lane's group: the two flag bytes that hold them
// shifted by the lane's first bit, which the multiplication does.
REC2TXT_SSSE3 __m128i groupsAt(const ChannelLanes& lanes, const std::uint8_t* flags) {
    const __m128i pairs = _mm_shuffle_epi8(load16(flags), lanes.pairIndex);
    return _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(pairs, lanes.pairScale), 8),
                         lanes.groupMask);
}

REC2TXT_SSSE3 __m128i bitsInLanes(__m128i groups) {
    const __m128i nibbleBits = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i low = _mm_and_si128(groups, _mm_set1_epi16(0x0F));
    return _mm_add_epi16(_mm_shuffle_epi8(nibbleBits, low),
                         _mm_shuffle_epi8(nibbleBits, _mm_srli_epi16(groups, 4)));
}

// Each lane's sample from its two payload bytes: a one-byte sample takes
// the sign of its byte.
REC2TXT_SSSE3 __m128i widenNarrow(__m128i pairs, __m128i groups) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i wide = _mm_cmpeq_epi16(_mm_and_si128(groups, one), one);
    const __m128i narrow = _mm_srai_epi16(_mm_slli_epi16(pairs, 8), 8);
    return _mm_or_si128(_mm_and_si128(wide, pairs), _mm_andnot_si128(wide, narrow));
}

// A sample's two bytes, as a lane takes them.
REC2TXT_SSSE3 std::int16_t pairAt(const std::uint8_t* at) {
    std::int16_t pair = 0;
    std::memcpy(&pair, at, sizeof pair);
    return pair;
}

#undef REC2TXT_SSSE3

}  // namespace

__attribute__((target("ssse3,popcnt"))) std::int32_t decodeStoredSsse3(const BlockBytes& bytes,
                                                                       std::int32_t end,
                                                                       StoredWalk& walk,
                                                                       std::int16_t* out) {
    const std::int32_t start = walk.sample;
    std::int32_t k = walk.sample;
    std::int32_t position = walk.position;
    for (; end - k >= 8 && bytes.payloadLength - position >= 16; k += 8) {
        const std::uint32_t byte = bytes.flags[k >> 3];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (k - start)),
                         samplesOfByte(bytes.payload + position, byte));
        position += 8 + __builtin_popcount(byte);
    }
    walk = {k, position};
    return k - start;
}

__attribute__((target("ssse3,popcnt"))) std::int16_t* decodeChannelSsse3(const BlockBytes& bytes,
                                                                         ChannelWalk& walk,
                                                                         std::int16_t* to,
                                                                         std::int16_t* end) {
    const ChannelLanes lanes = channelLanes(walk);
    auto bit = static_cast<std::int32_t>(walk.bit);
    auto offset = static_cast<std::int32_t>(walk.offset);
    alignas(16) std::array<std::uint16_t, 8> starts{};
    // The flags of eight samples lie in the 16 flag bytes read, and their
    // payload within 16 bytes a channel, two of which are read a sample.
    for (; end - to >= 8 && (bit >> 3) + 16 <= bytes.flagLength &&
           bytes.payloadLength - offset >= 16 * lanes.bytes;
         to += 8) {
        const __m128i groups = groupsAt(lanes, bytes.flags + (bit >> 3));
        const __m128i steps = _mm_add_epi16(bitsInLanes(groups), lanes.step);
        __m128i sums = _mm_add_epi16(steps, _mm_slli_si128(steps, 2));
        sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 4));
        sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(starts.data()), _mm_sub_epi16(sums, steps));
        const std::uint8_t* at = bytes.payload + offset;
        __m128i pairs = _mm_cvtsi32_si128(pairAt(at + starts[0]));
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[1]), 1);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[2]), 2);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[3]), 3);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[4]), 4);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[5]), 5);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[6]), 6);
        pairs = _mm_insert_epi16(pairs, pairAt(at + starts[7]), 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), widenNarrow(pairs, groups));
        offset += _mm_extract_epi16(sums, 7);
        bit += 8 * lanes.bytes;
    }
    walk.bit = static_cast<std::size_t>(bit);
    walk.offset = static_cast<std::size_t>(offset);
    return to;
}

}  // namespace rec2txt::detail
