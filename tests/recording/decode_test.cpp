#include "recording/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/recording_writer.h"

namespace {

// Decodes into a buffer of exactly capacity samples, so that the sanitizer
// sees any write past it.
std::vector<std::int16_t> decode(const std::vector<std::uint8_t>& flags,
                                 const std::vector<std::uint8_t>& payload,
                                 std::int32_t capacity = 64) {
    auto out = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(capacity));
    auto flagCopy = std::make_unique<std::uint8_t[]>(flags.size());
    auto payloadCopy = std::make_unique<std::uint8_t[]>(payload.size());
    std::copy(flags.begin(), flags.end(), flagCopy.get());
    std::copy(payload.begin(), payload.end(), payloadCopy.get());
    const std::int32_t count = decompressBuffer(
        out.get(), capacity, flagCopy.get(), static_cast<std::int32_t>(flags.size()),
        payloadCopy.get(), static_cast<std::int32_t>(payload.size()));
    // The count from the flags alone agrees, up to where a buffer ends the walk.
    const std::int32_t counted =
        countSamples(flagCopy.get(), static_cast<std::int32_t>(flags.size()),
                     static_cast<std::int32_t>(payload.size()));
    EXPECT_EQ(std::min({counted, capacity, static_cast<std::int32_t>(flags.size() * 8)}), count);
    return {out.get(), out.get() + count};
}

using Samples = std::vector<std::int16_t>;

TEST(DecompressBuffer, TakesOneOrTwoBytesAsTheFlagBitSays) {
    EXPECT_EQ(decode({0x05}, {0x02, 0x01, 0xFF, 0x00, 0x80}), (Samples{258, -1, -32768}));
    EXPECT_EQ(decode({0x00}, {0x80, 0x7F}), (Samples{-128, 127}));
    EXPECT_EQ(decode({0x01}, {0xFF, 0x7F}), (Samples{32767}));
}

TEST(DecompressBuffer, TakesTheNinthFlagFromBitZeroOfTheSecondByte) {
    const std::vector<std::uint8_t> payload{1, 1, 1, 1, 1, 1, 1, 1, 0x34, 0x12, 0x05};
    EXPECT_EQ(decode({0x00, 0x01}, payload), (Samples{1, 1, 1, 1, 1, 1, 1, 1, 0x1234, 5}));
}

TEST(DecompressBuffer, DecodesNothingFromAnEmptyPayload) {
    EXPECT_EQ(decode({0xFF}, {}), Samples{});
}

TEST(DecompressBuffer, GivesALoneLastByteOfATwoByteSampleAZeroHighByte) {
    EXPECT_EQ(decode({0x02}, {0x05, 0x9C}), (Samples{5, 0x9C}));
    EXPECT_EQ(decode({0x00}, {0x05, 0x9C}), (Samples{5, -100}));
}

TEST(DecompressBuffer, StopsAtItsCapacityAndAtTheEndOfTheFlags) {
    const std::vector<std::uint8_t> payload(40, 0x07);
    EXPECT_EQ(decode({0x00}, payload, 64).size(), 8U);       // the flags run out
    EXPECT_EQ(decode({0, 0, 0, 0}, payload, 5).size(), 5U);  // tmpData runs out
    EXPECT_GT(countSamples(std::vector<std::uint8_t>{0}.data(), 1, 40), 8);
}

TEST(DecompressBuffer, ReadsBackWhatTheWriterEncoded) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> small(-128, 127);
    std::uniform_int_distribution<int> any(-32768, 32767);
    Samples samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(static_cast<std::int16_t>(i % 7 == 0 ? any(random) : small(random)));
    }
    samples.insert(samples.end(), {-32768, 32767, -129, 128, -128, 127});
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> payload;
    encodeSamples(samples, flags, payload);
    EXPECT_EQ(decode(flags, payload, static_cast<std::int32_t>(samples.size())), samples);
}

TEST(DecompressBuffer, StaysInsideItsBuffersOnRandomBytes) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> flags(static_cast<std::size_t>(length(random) / 8 + 1));
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(length(random)));
        for (auto& b : flags) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        for (auto& b : payload) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        decode(flags, payload, length(random) + 1);
    }
}

// The one-channel decoder against the full decoder and the split, on random
// blocks of every channel count, with random windows and random flag bytes.
TEST(DecodeChannel, AgreesWithDecodingEverySample) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const auto channels = static_cast<std::int32_t>(round % 8 + 1);
        const auto flagLength = static_cast<std::size_t>(byte(random) % 40 + 1);
        std::vector<std::uint8_t> flags(flagLength);
        std::vector<std::uint8_t> payload(
            static_cast<std::size_t>(byte(random) + byte(random) % 7));
        for (auto& b : flags) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        for (auto& b : payload) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        const auto flagCount = static_cast<std::int32_t>(flagLength);
        const auto payloadLength = static_cast<std::int32_t>(payload.size());
        const std::int32_t decoded =
            std::min(countSamples(flags.data(), flagCount, payloadLength), flagCount * 8);
        std::vector<std::int16_t> all(static_cast<std::size_t>(decoded) + 1);
        ASSERT_EQ(decompressBuffer(all.data(), decoded, flags.data(), flagCount, payload.data(),
                                   payloadLength),
                  decoded);
        const std::int32_t perChannel = decoded / channels;
        const std::int32_t slot = byte(random) % channels;
        const std::int32_t first = perChannel > 0 ? byte(random) % perChannel : 0;
        const std::int32_t last = perChannel > 0 ? first + byte(random) % (perChannel - first) : -1;
        std::vector<std::int16_t> out(kMaxSamplesPerChannel, 12345);
        decodeChannel(flags.data(), flagCount, payload.data(), payloadLength, decoded, channels,
                      slot, first, last, out.data());
        for (std::int32_t i = 0; i < kMaxSamplesPerChannel; ++i) {
            const bool inWindow = i >= first && i <= last;
            const std::int16_t expected =
                inWindow ? all[static_cast<std::size_t>(i * channels + slot)] : 12345;
            ASSERT_EQ(out[static_cast<std::size_t>(i)], expected)
                << "round " << round << " sample " << i;
        }
    }
}

TEST(UnblockData, SplitsByChannelAndLeavesAnIncompleteGroupOut) {
    ChannelSlots slots;
    for (auto& slot : slots) {
        slot = std::make_unique<std::int16_t[]>(kMaxSamplesPerChannel);
    }
    slots[0][2] = 99;  // left from an earlier block
    const std::int16_t decoded[] = {10, 11, 12, 13, 14, 15, 16};
    unblockData(decoded, slots, 7 / 3, 3);
    EXPECT_EQ((Samples{slots[0][0], slots[0][1], slots[0][2]}), (Samples{10, 13, 99}));
    EXPECT_EQ((Samples{slots[1][0], slots[1][1]}), (Samples{11, 14}));
    EXPECT_EQ((Samples{slots[2][0], slots[2][1]}), (Samples{12, 15}));
}

}  // namespace
