/*
 * Checks the exact bytes of a sample text file by opening it, writing a header line, a heading or
 * samples, closing it and reading it back whole. The sampling interval is not an argument of
 * sendHeader but comes from the shared msPerSample, which has to be set before the call. Lines end
 * in CR LF, and feedToOutput numbers channels from 1 while their slots count from 0.
 */
#include "extract/sample_text.h"

#include <gtest/gtest.h>

#include <string>

#include "extract/header_phase.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// A sample text file written in a fresh directory, read back whole.
class SampleTextFile : public testing::Test {
  protected:
    void SetUp() override {
        msPerSample = 10;
        ASSERT_TRUE(openSampleText(output_, path().c_str(), -1).ok());
    }

    std::string path() const { return dir_.file("out.txt"); }

    // Closing comes first so that buffered text reaches the file, which makes this a test's last
    // use of output_.
    std::string written() {
        EXPECT_TRUE(closeSampleText(output_).ok());
        const std::vector<std::uint8_t> bytes = readFile(path());
        return {bytes.begin(), bytes.end()};
    }

    TempDir dir_;
    SampleText output_;
};

TEST_F(SampleTextFile, LaysOutTheHeaderLineInFixedColumns) {
    // Columns of 10, 20, 10, 10 and 10 characters and the CR LF make 62 bytes.
    EXPECT_EQ(sendHeader(output_, 36000, 754, 56780), 62);
    EXPECT_EQ(written(), "36000     (1f10.0)            0.010     754.      56.780    \r\n");
}

TEST_F(SampleTextFile, LetsATenDigitCountFillItsColumns) {
    sendHeader(output_, 4294967295U, 0, 0);
    EXPECT_EQ(written(), "4294967295(1f10.0)            0.010     0.        0.000     \r\n");
}

struct SecondsCase {
    std::int32_t msPerSample;
    std::int32_t msInMinute;
    std::string line;
};

void PrintTo(const SecondsCase& c, std::ostream* os) {
    *os << c.msInMinute;
}

class HeaderLineTimes : public testing::TestWithParam<SecondsCase> {};

TEST_P(HeaderLineTimes, GiveIntervalAndSecondsWithThreeDecimals) {
    TempDir dir;
    SampleText output;
    msPerSample = GetParam().msPerSample;
    ASSERT_TRUE(openSampleText(output, dir.file("out").c_str(), -1).ok());
    sendHeader(output, 0, 1, GetParam().msInMinute);
    ASSERT_TRUE(closeSampleText(output).ok());
    const std::vector<std::uint8_t> bytes = readFile(dir.file("out"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), GetParam().line);
}

// The milliseconds keep their leading zeros, so 5042 gives 5.042 and 7 gives 0.007, and 59999 must
// not round up to 60.
INSTANTIATE_TEST_SUITE_P(
    Values, HeaderLineTimes,
    testing::Values(
        SecondsCase{4, 5042, "0         (1f10.0)            0.004     1.        5.042     \r\n"},
        SecondsCase{1000, 59999,
                    "0         (1f10.0)            1.000     1.        59.999    \r\n"},
        SecondsCase{7, 7, "0         (1f10.0)            0.007     1.        0.007     \r\n"}));

TEST_F(SampleTextFile, WritesTheHeadingUnchanged) {
    // The percent signs must come out as they are, since a heading is text and not a format
    // string.
    writeHeading(output_, "100% of 50%s %d");
    EXPECT_EQ(written(), "100% of 50%s %d\r\n");
}

TEST_F(SampleTextFile, BeginsWithCrLfForAnEmptyHeading) {
    writeHeading(output_, "");
    EXPECT_EQ(written(), "\r\n");
}

TEST_F(SampleTextFile, WritesOneLinePerSampleFromFirstToLastIndex) {
    ChannelSlots slots;
    slots[1] = std::make_unique<std::int16_t[]>(rec2txt::kMaxSamplesPerChannel);
    const std::int16_t samples[] = {-32768, 32767, 0, -1, 10};
    std::copy(std::begin(samples), std::end(samples), slots[1].get());
    // Both indexes are inclusive and the result is the number of lines: 0 to 4 gives 5, 3 to 3
    // gives 1, and a last index below the first writes nothing.
    EXPECT_EQ(feedToOutput(output_, slots, 0, 4, 2), 5);
    EXPECT_EQ(feedToOutput(output_, slots, 3, 3, 2), 1);
    EXPECT_EQ(feedToOutput(output_, slots, 3, 2, 2), 0);
    EXPECT_EQ(written(), "-32768\r\n32767\r\n0\r\n-1\r\n10\r\n-1\r\n");
}

TEST_F(SampleTextFile, KeepsEveryLineAcrossManyBufferFuls) {
    ChannelSlots slots;
    slots[0] = std::make_unique<std::int16_t[]>(rec2txt::kMaxSamplesPerChannel);
    std::string expected;
    for (std::int32_t i = 0; i < rec2txt::kMaxSamplesPerChannel; ++i) {
        // Values climb from -30000 in steps of 5, so lines take from 3 to 8 bytes and a full
        // buffer can end at different places within a line.
        slots[0][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 5 - 30000);
        expected += std::to_string(i * 5 - 30000) + "\r\n";
    }
    std::string all;
    for (int block = 0; block < 30; ++block) {
        feedToOutput(output_, slots, 0, rec2txt::kMaxSamplesPerChannel - 1, 1);
        all += expected;
    }
    EXPECT_EQ(written(), all);
}

}  // namespace
