// Every decoding path against the portable one and the plain reference
// decoder: the same results, the same samples and the same untouched
// output, on edge cases, on random and hostile blocks of every channel
// count, and on whole blocks. A path this processor lacks is skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rec2txt/decode.h"
#include "rec2txt/recording.h"
#include "support/recording_writer.h"
#include "support/reference_decoder.h"
#include "support/run_binary.h"

namespace rec2txt {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of DecodePath; elsewhere a failure message would not show the path's name.
void PrintTo(DecodePath path, std::ostream* os) {
    *os << decodePathName(path);
}
}  // namespace rec2txt

namespace {

using rec2txt::DecodePath;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

// Fills the output before a decode. Whole spans are compared, so a path that writes further than
// the portable one shows up wherever it replaced this value.
constexpr std::int16_t kUntouched = 0x5A5A;

// One block's bytes as the decoders see them, the sample count as given.
struct TestBlock {
    std::string name;
    Bytes flags;
    Bytes payload;
    std::int32_t numChannels = 1;
    std::optional<std::int32_t> sampleCount;  // otherwise countSamples

    // The fallback count comes from countSamples without a path. The path under test therefore
    // gets the same count as the portable one, and a difference in the output comes from the
    // decoding itself.
    [[nodiscard]] rec2txt::BlockSamples on(DecodePath path) const {
        const auto length = static_cast<std::int32_t>(payload.size());
        return {flags, payload, sampleCount.value_or(rec2txt::countSamples(flags, length)),
                numChannels, path};
    }
};

// What a decoder gave: its result (or error) and the whole output span,
// which starts out untouched.
struct Outcome {
    rec2txt::Error error = rec2txt::Error::none;
    std::int32_t value = 0;
    Samples out;
    // Compares the error, the count and the whole of out, so two paths agree only if they also
    // left the same elements untouched, after a refusal as well.
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A short account of an outcome for a failure message.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << rec2txt::errorName(outcome.error) << ", " << outcome.value << ", first samples";
    for (std::size_t k = 0; k < std::min<std::size_t>(outcome.out.size(), 12); ++k) {
        *os << ' ' << outcome.out[k];
    }
}

// The count is read only from a result that is ok; a failure gets 0. The output is kept either
// way, so what a refused call wrote is compared too.
Outcome outcomeOf(const rec2txt::Result<std::int32_t>& result, Samples out) {
    return {result.ok() ? rec2txt::Error::none : result.status().error, result.ok() ? *result : 0,
            std::move(out)};
}

// A flag bit stands for one sample, so size * 8 is the most the flags can describe: 64 flag bytes
// give 512 samples and a span of 515. The three spare elements let a write just past the last
// sample be seen.
std::size_t spanFor(const TestBlock& block) {
    return block.flags.size() * 8 + 3;
}

Outcome interleaved(const TestBlock& block, DecodePath path) {
    Samples out(spanFor(block), kUntouched);
    const auto result = rec2txt::decodeInterleaved(block.on(path), out);
    return outcomeOf(result, std::move(out));
}

Outcome oneChannel(const TestBlock& block, DecodePath path, std::int32_t channel,
                   std::int32_t first, std::int32_t last) {
    Samples out(spanFor(block), kUntouched);
    const auto result = rec2txt::decodeChannel(block.on(path), channel, first, last, out);
    return outcomeOf(result, std::move(out));
}

Outcome someChannels(const TestBlock& block, DecodePath path,
                     const std::vector<std::int32_t>& channels) {
    // Room for the full span once per listed channel. The list {1, 1, 1} on a one-channel block
    // asks for each sample three times, which a single span could not hold.
    Samples out(spanFor(block) * std::max<std::size_t>(channels.size(), 1), kUntouched);
    const auto result = rec2txt::decodeChannels(block.on(path), channels, out);
    return outcomeOf(result, std::move(out));
}

// The channel lists decodeChannels is asked for on a block: all in order,
// reversed, each alone, every other one, one listed twice, and a random
// selection.
std::vector<std::vector<std::int32_t>> channelListsFor(std::int32_t numChannels,
                                                       std::mt19937& random) {
    // Needs numChannels of at least 1, as the random selection below takes a remainder by it.
    // Channels are numbered from 1, hence the start value of iota.
    std::vector<std::int32_t> all(static_cast<std::size_t>(numChannels));
    std::iota(all.begin(), all.end(), 1);
    std::vector<std::vector<std::int32_t>> lists{all, {all.rbegin(), all.rend()}};
    for (std::int32_t channel = 1; channel <= numChannels; ++channel) {
        lists.push_back({channel});
    }
    std::vector<std::int32_t> everyOther;
    for (std::int32_t channel = 1; channel <= numChannels; channel += 2) {
        everyOther.push_back(channel);
    }
    lists.push_back(everyOther);
    // Gives {3, 1, 3} for three channels and {1, 1, 1} for one, so a decoder may not assume that
    // listed channels are distinct or ascending.
    lists.push_back({numChannels, 1, numChannels});
    std::vector<std::int32_t> picked = all;
    std::shuffle(picked.begin(), picked.end(), random);
    picked.resize(static_cast<std::size_t>(random() % static_cast<unsigned>(numChannels)) + 1);
    lists.push_back(picked);
    return lists;
}

// The samples the reference decoder gives, over as many as the flags have
// bits for.
Samples referenceSamples(const TestBlock& block) {
    const std::int32_t capacity = static_cast<std::int32_t>(block.flags.size()) * 8;
    Samples out(static_cast<std::size_t>(capacity) + 1);
    const std::int32_t count = decompressBuffer(
        out.data(), capacity, block.flags.data(), static_cast<std::int32_t>(block.flags.size()),
        block.payload.data(), static_cast<std::int32_t>(block.payload.size()));
    out.resize(static_cast<std::size_t>(count));
    return out;
}

// Every decoder on the path against the portable path, and what the portable
// path decodes against the reference decoder.
void expectPathAgrees(const TestBlock& block, DecodePath path, std::mt19937& random) {
    // An ASSERT below leaves this function but not the test that called it, so callers look at
    // HasFatalFailure afterwards. For the scalar path the comparison with the reference is the one
    // that tells something.
    SCOPED_TRACE(block.name);
    const auto length = static_cast<std::int32_t>(block.payload.size());
    EXPECT_EQ(rec2txt::countSamples(block.flags, length, path),
              rec2txt::countSamples(block.flags, length));

    const Outcome all = interleaved(block, DecodePath::scalar);
    ASSERT_EQ(interleaved(block, path), all);
    const Samples reference = referenceSamples(block);
    if (all.error == rec2txt::Error::none) {
        // The value counts groups of one sample per channel, so 2 with three channels stands for 6
        // samples. A given sampleCount can make this differ from the reference's length; comparing
        // the shorter of the two keeps the reads inside both buffers.
        const auto decoded = static_cast<std::size_t>(all.value * block.numChannels);
        const std::size_t compared = std::min(decoded, reference.size());
        EXPECT_TRUE(std::equal(reference.begin(),
                               reference.begin() + static_cast<std::ptrdiff_t>(compared),
                               all.out.begin()));
    }

    const std::int32_t rows = block.on(path).samplesPerChannel();
    for (std::int32_t channel = 0; channel <= block.numChannels + 1; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        // Lies from -2 to 37, so before the start or, in a short block, past the end. The
        // remainder below keeps the sign of first: the last row asked for is rows + 1 for -2 and
        // rows - 2 for 4. With 10 rows and first 30 the window is inverted, 30 to 9.
        const std::int32_t first = rows > 0 ? static_cast<std::int32_t>(random() % 40) - 2 : 0;
        ASSERT_EQ(oneChannel(block, path, channel, 0, rows + 5),
                  oneChannel(block, DecodePath::scalar, channel, 0, rows + 5));
        ASSERT_EQ(oneChannel(block, path, channel, first, rows - 1 - first % 3),
                  oneChannel(block, DecodePath::scalar, channel, first, rows - 1 - first % 3));
    }
    // The block with no channel would make channelListsFor divide by zero, so its lists are made
    // for one channel; the paths must still agree on it.
    for (const auto& channels : channelListsFor(std::max(block.numChannels, 1), random)) {
        ASSERT_EQ(someChannels(block, path, channels),
                  someChannels(block, DecodePath::scalar, channels));
    }
}

Samples quietSamples(std::size_t count, std::int32_t widePercent, std::mt19937& random) {
    std::uniform_int_distribution<int> quiet(-128, 127);
    std::uniform_int_distribution<int> loud(-32768, 32767);
    std::uniform_int_distribution<int> percent(0, 99);
    Samples samples(count);
    for (auto& sample : samples) {
        const bool wide = percent(random) < widePercent;
        int value = wide ? loud(random) : quiet(random);
        // A loud draw can land in the range of one signed byte. It is moved just outside, 5 to 128
        // and -3 to -129, so that the share of wide samples stays as asked for.
        if (wide && value >= -128 && value <= 127) {
            value = value < 0 ? -129 : 128;
        }
        sample = static_cast<std::int16_t>(value);
    }
    return samples;
}

TestBlock encodedBlock(std::string name, std::size_t count, std::int32_t widePercent,
                       std::int32_t numChannels, std::mt19937& random) {
    TestBlock block{std::move(name), {}, {}, numChannels, std::nullopt};
    encodeSamples(quietSamples(count, widePercent, random), block.flags, block.payload);
    return block;
}

// Random blocks of every channel count and length up to 1600 samples,
// across every kernel's group sizes, each as the writer encodes it
// and then made hostile: the payload cut (a last wide sample with one byte
// left among them), bytes added after the samples so that the flags run out
// first, random flag bytes, and sample counts beyond the flags and beyond
// the payload, or none.
std::vector<TestBlock> randomBlocks() {
    std::mt19937 random(11);
    std::vector<TestBlock> blocks;
    for (std::int32_t round = 0; round < 600; ++round) {
        const std::int32_t channels = round % 8 + 1;
        const auto count = static_cast<std::size_t>(random() % (round % 3 == 0 ? 1600 : 400));
        const std::int32_t widePercent =
            std::array{0, 10, 50, 100}[static_cast<std::size_t>(round % 4)];
        const std::string name = "round " + std::to_string(round);
        TestBlock block = encodedBlock(name, count, widePercent, channels, random);
        blocks.push_back(block);

        TestBlock cut = block;
        cut.name += ", payload cut";
        cut.payload.resize(cut.payload.size() -
                           std::min<std::size_t>(cut.payload.size(), random() % 5 + 1));
        blocks.push_back(cut);

        TestBlock longer = block;
        longer.name += ", flags run out";
        // The added bytes first use up flag bits left over in the last flag byte; after these the
        // payload goes on without flags.
        for (auto extra = random() % 70 + 1; extra > 0; --extra) {
            longer.payload.push_back(static_cast<std::uint8_t>(random()));
        }
        blocks.push_back(longer);

        TestBlock scrambled = block;
        scrambled.name += ", random flags";
        for (auto& byte : scrambled.flags) {
            byte = static_cast<std::uint8_t>(random());
        }
        blocks.push_back(scrambled);

        TestBlock counted = scrambled;
        counted.name += ", count given";
        // Nine more than the flags have bits is also more than the three spare elements of
        // spanFor. The count + 1 in the third choice keeps the divisor above zero for an empty
        // block.
        const std::array<std::int32_t, 4> counts{
            0, static_cast<std::int32_t>(counted.flags.size() * 8) + 9,
            static_cast<std::int32_t>(random() % (count + 1)), INT32_MAX};
        // round % 4 already picks widePercent, so this index moves on once in four rounds; within
        // 16 rounds each percentage meets each count.
        counted.sampleCount = counts[static_cast<std::size_t>(round / 4 % 4)];
        blocks.push_back(counted);
    }
    return blocks;
}

// Edge cases by hand, and whole blocks of one minute.
std::vector<TestBlock> namedBlocks() {
    std::mt19937 random(5);
    // 64 flag bytes describe 512 samples, which take 1024 payload bytes when each is wide and 512
    // when none is; the 300 bytes fall short of the 512 samples asked for. Zero and nine channels
    // lie just outside the 1 to 8 that the other blocks use.
    std::vector<TestBlock> blocks{
        {"one or two bytes", {0x05}, {0x02, 0x01, 0xFF, 0x00, 0x80}, 1, std::nullopt},
        {"empty payload", Bytes(40, 0xFF), {}, 3, std::nullopt},
        {"empty flags", {}, Bytes(40, 1), 2, std::nullopt},
        {"lone last byte of a wide sample", {0x02}, {0x05, 0x9C}, 1, std::nullopt},
        {"every sample wide", Bytes(64, 0xFF), Bytes(1024, 0x80), 8, std::nullopt},
        {"no sample wide", Bytes(64, 0x00), Bytes(512, 0x80), 8, std::nullopt},
        {"count beyond the payload", Bytes(64, 0x00), Bytes(300, 0x7F), 4, 512},
        {"negative count", Bytes(64, 0x00), Bytes(300, 0x7F), 4, -5},
        {"no channel", Bytes(8, 0x00), Bytes(64, 1), 0, std::nullopt},
        {"nine channels", Bytes(8, 0x00), Bytes(64, 1), 9, std::nullopt},
    };
    TestBlock lastWide{"last sample wide with one byte left", Bytes(32, 0x00), Bytes(257, 3), 1,
                       std::nullopt};
    // Bit 7 of the last of 32 flag bytes belongs to the 256th sample. The 255 before it take a
    // byte each, so 256 payload bytes leave one for a sample that needs two.
    lastWide.flags.back() = 0x80;
    lastWide.payload.resize(256);
    blocks.push_back(lastWide);
    for (std::int32_t channels = 1; channels <= 8; ++channels) {
        blocks.push_back(encodedBlock("a minute of " + std::to_string(channels) + " channels",
                                      12000 * static_cast<std::size_t>(channels), 10, channels,
                                      random));
    }
    blocks.push_back(encodedBlock("a minute of 8 channels, all wide", 96000, 100, 8, random));
    return blocks;
}

class DecodePaths : public testing::TestWithParam<DecodePath> {
  protected:
    // The comparison relies on DecodePath being ordered so that a processor with one path has
    // those below it too. Skipping here keeps the test body from running instructions the
    // processor lacks.
    void SetUp() override {
        if (GetParam() > rec2txt::cpuDecodePath()) {
            GTEST_SKIP() << "this processor lacks the " << rec2txt::decodePathName(GetParam())
                         << " path (it has up to "
                         << rec2txt::decodePathName(rec2txt::cpuDecodePath()) << ")";
        }
    }
};

TEST_P(DecodePaths, AgreeWithThePortablePathOnEdgeCasesAndWholeBlocks) {
    std::mt19937 random(17);
    for (const TestBlock& block : namedBlocks()) {
        expectPathAgrees(block, GetParam(), random);
        // Stops at the first block with a failed ASSERT. A failed EXPECT, as on countSamples,
        // marks the test but lets the loop go on.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(DecodePaths, AgreeWithThePortablePathOnRandomAndHostileBlocks) {
    std::mt19937 random(23);
    for (const TestBlock& block : randomBlocks()) {
        expectPathAgrees(block, GetParam(), random);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Windows of one channel that start and end anywhere in a whole block.
TEST_P(DecodePaths, TakeAnyWindowOfAChannel) {
    std::mt19937 random(29);
    for (std::int32_t channels = 1; channels <= 8; ++channels) {
        const TestBlock block =
            encodedBlock("window", 2000 * static_cast<std::size_t>(channels), 30, channels, random);
        for (std::int32_t round = 0; round < 40; ++round) {
            const auto channel =
                static_cast<std::int32_t>(random() % static_cast<unsigned>(channels)) + 1;
            const auto first = static_cast<std::int32_t>(random() % 2000);
            // Up to 1999 rows after first, which itself is a row from 0 to 1999, so many windows
            // run past the block's 2000 rows and must end as the portable path ends them.
            const auto last = first + static_cast<std::int32_t>(random() % 2000);
            ASSERT_EQ(oneChannel(block, GetParam(), channel, first, last),
                      oneChannel(block, DecodePath::scalar, channel, first, last))
                << channels << " channels, channel " << channel << ", " << first << " to " << last;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DecodePaths,
                         testing::Values(DecodePath::scalar, DecodePath::ssse3, DecodePath::avx2,
                                         DecodePath::avx512),
                         [](const testing::TestParamInfo<DecodePath>& param) {
                             return std::string(rec2txt::decodePathName(param.param));
                         });

// Sets an environment variable for the test's length.
class ScopedEnvironment {
  public:
    // Keeps the pointer to the name, which must outlive the object, but copies the old value,
    // because setenv may invalidate the string that getenv returned.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // A variable that did not exist before is removed rather than set to something, so that
        // getenv gives null for it again.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(BestDecodePath, IsLoweredByTheEnvironmentButNeverRaised) {
    const DecodePath cpu = rec2txt::cpuDecodePath();
    for (const DecodePath path :
         {DecodePath::scalar, DecodePath::ssse3, DecodePath::avx2, DecodePath::avx512}) {
        const std::string name(rec2txt::decodePathName(path));
        const ScopedEnvironment wanted("REC2TXT_DECODE", name.c_str());
        // Relies on bestDecodePath reading the variable at each call, not remembering its first
        // answer. On a processor with avx2, asking for avx512 gives avx2 and asking for ssse3
        // gives ssse3.
        EXPECT_EQ(rec2txt::bestDecodePath(), std::min(cpu, path)) << name;
    }
    // A name has to match exactly: with another case, a trailing space or an unknown name the
    // processor's own path is used.
    for (const char* other : {"", "AVX2", "sse2", "avx512vbmi2", "scalar "}) {
        const ScopedEnvironment wanted("REC2TXT_DECODE", other);
        EXPECT_EQ(rec2txt::bestDecodePath(), cpu) << '"' << other << '"';
    }
}

// A run with REC2TXT_DECODE set (as CI runs the tests once with "scalar")
// decodes on that path: a misspelt name would be ignored silently.
TEST(BestDecodePath, FollowsTheEnvironmentOfThisRun) {
    const char* wanted = std::getenv("REC2TXT_DECODE");
    if (wanted == nullptr) {
        GTEST_SKIP() << "REC2TXT_DECODE is not set";
    }
    const std::string_view name(wanted);
    EXPECT_TRUE(name == "scalar" || name == "ssse3" || name == "avx2" || name == "avx512")
        << "REC2TXT_DECODE=" << name << " names no path";
    // Two answers are right: the named path, or the processor's highest when the name asks for
    // more, as avx512 does on a processor with avx2.
    EXPECT_TRUE(rec2txt::bestDecodePath() == rec2txt::cpuDecodePath() ||
                rec2txt::decodePathName(rec2txt::bestDecodePath()) == name);
    TempDir dir;
    RecordingWriter().save(dir.file("one.rec"));
    const auto recording = rec2txt::Recording::open(dir.file("one.rec"));
    ASSERT_TRUE(recording.ok());
    EXPECT_EQ(recording->decodePath(), rec2txt::bestDecodePath());
}

}  // namespace
