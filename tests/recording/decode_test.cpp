// The library's decoders against the plain reference decoder and the
// writer's encoder, on the cases that matter and on random bytes.

#include "rec2txt/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "support/recording_writer.h"
#include "support/reference_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

rec2txt::BlockSamples blockOf(const Bytes& flags, const Bytes& payload,
                              std::int32_t numChannels = 1) {
    return {flags, payload, rec2txt::countSamples(flags, static_cast<std::int32_t>(payload.size())),
            numChannels};
}

// Every sample of a one-channel block through decodeInterleaved, in a
// buffer of exactly that size so that the sanitizer sees a write past it.
Samples decodeAll(const Bytes& flags, const Bytes& payload) {
    rec2txt::BlockSamples block = blockOf(flags, payload);
    // countSamples can give more samples than the flags have bits: with one flag byte and 40
    // payload bytes it gives more than 8. Lowering the count to 8 makes the buffer as long as what
    // can be decoded.
    block.sampleCount =
        std::min<std::int32_t>(block.sampleCount, static_cast<std::int32_t>(flags.size() * 8));
    auto out = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(block.sampleCount));
    const auto rows =
        rec2txt::decodeInterleaved(block, {out.get(), static_cast<std::size_t>(block.sampleCount)});
    EXPECT_TRUE(rows.ok());
    return {out.get(), out.get() + (rows.ok() ? *rows : 0)};
}

Samples decodeReference(const Bytes& flags, const Bytes& payload, std::int32_t capacity) {
    Samples out(static_cast<std::size_t>(capacity) + 1);
    const std::int32_t count = decompressBuffer(
        out.data(), capacity, flags.data(), static_cast<std::int32_t>(flags.size()), payload.data(),
        static_cast<std::int32_t>(payload.size()));
    out.resize(static_cast<std::size_t>(count));
    return out;
}

struct DecodeCase {
    // Becomes part of the GoogleTest test name, so it may hold letters, digits and underscores but
    // no spaces.
    const char* name;
    Bytes flags;
    Bytes payload;
    Samples samples;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, TakesEachSampleAsItsFlagSays) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeAll(c.flags, c.payload), c.samples);
    // The longest case has ten samples, so it is the flags or the payload that end the reference's
    // output here, not the capacity of 64.
    EXPECT_EQ(decodeReference(c.flags, c.payload, 64), c.samples);
}

// Flags are taken from the lowest bit up, and a set bit means two bytes, low byte first. 0x05
// makes samples one and three wide: 02 01 is 0x0102 or 258, FF is -1 and 00 80 is -32768. A lone
// last byte 0x9C depends on its flag: a wide sample takes it as the low byte with a zero high
// byte, 156, while a one-byte sample extends its sign, -100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    testing::Values(
        DecodeCase{"OneOrTwoBytes", {0x05}, {0x02, 0x01, 0xFF, 0x00, 0x80}, {258, -1, -32768}},
        DecodeCase{"SignedBytes", {0x00}, {0x80, 0x7F}, {-128, 127}},
        DecodeCase{"LargestSample", {0x01}, {0xFF, 0x7F}, {32767}},
        DecodeCase{"NinthFlagInTheSecondByte",
                   {0x00, 0x01},
                   {1, 1, 1, 1, 1, 1, 1, 1, 0x34, 0x12, 0x05},
                   {1, 1, 1, 1, 1, 1, 1, 1, 0x1234, 5}},
        DecodeCase{"EmptyPayload", {0xFF}, {}, {}},
        DecodeCase{"LoneLastByteOfAWideSample", {0x02}, {0x05, 0x9C}, {5, 0x9C}},
        DecodeCase{"LoneLastByte", {0x00}, {0x05, 0x9C}, {5, -100}}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return param.param.name; });

TEST(CountSamples, TellsWhenTheFlagsRunOutBeforeThePayload) {
    const Bytes payload(40, 0x07);
    // A count above the number of flag bits is how countSamples reports flags that are too short,
    // so callers must compare the two. Five zero flag bytes cover the 40 payload bytes exactly and
    // give 40.
    EXPECT_GT(rec2txt::countSamples(Bytes{0}, 40), 8);
    EXPECT_EQ(rec2txt::countSamples(Bytes(5, 0), 40), 40);
    EXPECT_EQ(decodeAll({0x00}, payload).size(), 8U);
}

TEST(DecodeInterleaved, ReadsBackWhatTheWriterEncoded) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> small(-128, 127);
    std::uniform_int_distribution<int> any(-32768, 32767);
    Samples samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(static_cast<std::int16_t>(i % 7 == 0 ? any(random) : small(random)));
    }
    // -128 and 127 are the last values that fit one signed byte, -129 and 128 the first that need
    // two. They bring the total to 1006 samples, no multiple of 8, so the end has to be found from
    // the payload.
    samples.insert(samples.end(), {-32768, 32767, -129, 128, -128, 127});
    Bytes flags;
    Bytes payload;
    encodeSamples(samples, flags, payload);
    EXPECT_EQ(decodeAll(flags, payload), samples);
}

TEST(Decoders, LeaveOutAnIncompleteGroupAndRefuseTooSmallASpan) {
    const Bytes flags{0};
    const Bytes payload{10, 11, 12, 13, 14, 15, 16};  // 3 channels: two groups and s6
    const rec2txt::BlockSamples block = blockOf(flags, payload, 3);
    Samples all(6);
    // The result counts whole groups, not samples: seven samples of three channels give 2, and the
    // last one, 16, is dropped.
    EXPECT_EQ(rec2txt::decodeInterleaved(block, all).value(), 2);
    EXPECT_EQ(all, (Samples{10, 11, 12, 13, 14, 15}));
    Samples one(2);
    // Rows 0 to 5 are asked for and two exist, so the window is shortened rather than refused.
    EXPECT_EQ(rec2txt::decodeChannel(block, 3, 0, 5, one).value(), 2);
    EXPECT_EQ(one, (Samples{12, 15}));
    const std::int32_t channels[] = {3, 1};
    Samples two(4);
    EXPECT_EQ(rec2txt::decodeChannels(block, channels, two).value(), 2);
    // The output goes row by row in the order of the list, channel 3 before channel 1 in each row.
    EXPECT_EQ(two, (Samples{12, 10, 15, 13}));

    // Here and below each span is one element shorter than the rows need: 5 for 6, 1 for 2 and 3
    // for 4. The decoders refuse it instead of filling what fits.
    Samples small(5);
    EXPECT_EQ(rec2txt::decodeInterleaved(block, small).status().error,
              rec2txt::Error::spanTooSmall);
    Samples single(1);
    EXPECT_EQ(rec2txt::decodeChannel(block, 1, 0, 1, single).status().error,
              rec2txt::Error::spanTooSmall);
    Samples three(3);
    EXPECT_EQ(rec2txt::decodeChannels(block, channels, three).status().error,
              rec2txt::Error::spanTooSmall);
    EXPECT_EQ(rec2txt::decodeChannel(block, 4, 0, 1, one).status().error,
              rec2txt::Error::noSuchChannel);
    const std::int32_t none[] = {0};
    EXPECT_EQ(rec2txt::decodeChannels(block, none, two).status().error,
              rec2txt::Error::noSuchChannel);
}

// Random blocks of every channel count, random flag bytes and random
// windows: the fast decoders against the reference and its split.
TEST(Decoders, AgreeWithTheReferenceOnRandomBytes) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        const auto channels = static_cast<std::int32_t>(round % 8 + 1);
        Bytes flags(static_cast<std::size_t>(byte(random) % 40 + 1));
        Bytes payload(static_cast<std::size_t>(byte(random) + byte(random) % 7));
        for (auto& b : flags) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        for (auto& b : payload) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        rec2txt::BlockSamples block = blockOf(flags, payload, channels);
        // Without this limit the count could exceed what the flags describe, and the reference,
        // which is given it as its capacity, would return fewer samples.
        block.sampleCount =
            std::min<std::int32_t>(block.sampleCount, static_cast<std::int32_t>(flags.size() * 8));
        const Samples reference = decodeReference(flags, payload, block.sampleCount);
        ASSERT_EQ(static_cast<std::int32_t>(reference.size()), block.sampleCount);
        const std::int32_t perChannel = block.sampleCount / channels;
        ReferenceSlots slots;
        for (auto& slot : slots) {
            slot = std::make_unique<std::int16_t[]>(kReferencePerChannel);
        }
        unblockData(reference.data(), slots, perChannel, channels);

        const std::int32_t channel = byte(random) % channels + 1;
        // With no complete row the remainder would divide by zero, so the window becomes 0 to -1,
        // which is empty and must decode to 0 rows. Otherwise it stays inside the channel: with 10
        // rows and first 4, last lies from 4 to 9.
        const std::int32_t first = perChannel > 0 ? byte(random) % perChannel : 0;
        const std::int32_t last = perChannel > 0 ? first + byte(random) % (perChannel - first) : -1;
        Samples alone(static_cast<std::size_t>(std::max(last - first + 1, 0)));
        ASSERT_EQ(rec2txt::decodeChannel(block, channel, first, last, alone).value(),
                  static_cast<std::int32_t>(alone.size()));
        for (std::int32_t i = first; i <= last; ++i) {
            ASSERT_EQ(alone[static_cast<std::size_t>(i - first)],
                      slots[static_cast<std::size_t>(channel - 1)][static_cast<std::size_t>(i)])
                << "round " << round << " sample " << i;
        }
        // Holds the complete rows alone: 20 samples of three channels give 6 rows, so 18 are
        // compared and the reference's last two are left out.
        Samples all(static_cast<std::size_t>(perChannel * channels));
        ASSERT_EQ(rec2txt::decodeInterleaved(block, all).value(), perChannel);
        ASSERT_TRUE(std::equal(all.begin(), all.end(), reference.begin())) << "round " << round;
    }
}

}  // namespace
