// The header phase end to end: the file header's tests, their messages and
// streams, and the header report.

#include "extract/header_phase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/header_phase.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// What a default header prints: 3 channels at 100 samples a second give the total of 300, and
// times of 0 print as the start of the Unix epoch. The tests compare it as a prefix, since the
// rest of the run's output follows it.
const std::string kReportOfDefaults =
    "\n"
    "Header information from input file:   in.rec\n"
    "   Number of Channels: 3\n"
    "   Sample Rate: 100\n"
    "   Total Samples per Second: 300\n"
    "   Number of Data Blocks: 0\n"
    "   Last Block Size: 0 bytes   Last File Offset 0 bytes\n"
    "   First Block Start Time: 01/01/70 00:00:00\n"
    "   Last Block Start Time: 01/01/70 00:00:00\n\n";

// The bytes are stored as they are, so a recording may be cut short or empty. The operand is the
// bare name in.rec, and the report repeats it in that form.
RunResult runOn(const TempDir& dir, const std::vector<std::uint8_t>& recording,
                const std::string& channel = "1") {
    writeFile(dir.file("in.rec"), recording);
    return runRec2txt({"-c", channel, "in.rec", "out.txt"}, dir.path());
}

TEST(HeaderReport, ShowsEveryFieldThenGoesOn) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 200;
    header.samplesPerSecond = 1600;
    header.numChannels = 8;
    // This count is shown as a signed number and does not end the run: status 0 is expected
    // although no file can hold -5 blocks.
    header.numBlocks = -5;
    header.lastBlockSize = 123456;
    // The largest unsigned 32-bit value, which would print as -1 if it were handled as signed.
    header.lastFileOffset = 4294967295U;
    // 951782400 is 11016 whole days after the epoch, midnight UTC on 29 February 2000, a leap day
    // in a century year. The other time is the largest signed 32-bit value, 03:14:07 on 19 January
    // 2038. Both are expected in UTC, with a two-digit year.
    header.firstBlockTime = 951782400;
    header.lastBlockTime = 2147483647;
    const RunResult result = runOn(dir, RecordingWriter(header).contents(), "8");
    const std::string report =
        "\n"
        "Header information from input file:   in.rec\n"
        "   Number of Channels: 8\n"
        "   Sample Rate: 200\n"
        "   Total Samples per Second: 1600\n"
        "   Number of Data Blocks: -5\n"
        "   Last Block Size: 123456 bytes   Last File Offset 4294967295 bytes\n"
        "   First Block Start Time: 02/29/00 00:00:00\n"
        "   Last Block Start Time: 01/19/38 03:14:07\n\n";
    EXPECT_EQ(result.out.substr(0, report.size()), report);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(HeaderReport, AcceptsAFormatMarkWhoseUpperBytesAreAnything) {
    TempDir dir;
    HeaderFields header;
    // Only the lowest byte counts, and here it is 1. The refused row with 0x102 is the
    // counterpart: its lowest byte is 2 although a higher byte holds a 1.
    header.headerCheck = 0xFFFFFF01U;
    const RunResult result = runOn(dir, RecordingWriter(header).contents());
    EXPECT_EQ(result.out.substr(0, kReportOfDefaults.size()), kReportOfDefaults);
    EXPECT_EQ(result.status, 0);
}

// Channel 3 is the last one of the default header. The refused rows try channel 4 on the same
// header, so the two tests together fix the limit.
TEST(HeaderReport, AcceptsTheHighestChannelOfTheFile) {
    TempDir dir;
    const RunResult result = runOn(dir, RecordingWriter().contents(), "3");
    EXPECT_EQ(result.out.substr(0, kReportOfDefaults.size()), kReportOfDefaults);
    EXPECT_EQ(result.status, 0);
}

struct RefusedHeaderCase {
    std::string name;
    std::vector<std::uint8_t> recording;
    std::string channel;
    // Both streams are compared in full. A channel outside the range of the file is reported on
    // standard error, while the faults of the header itself go to standard output.
    std::string out;
    std::string err;
};

void PrintTo(const RefusedHeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedHeader : public testing::TestWithParam<RefusedHeaderCase> {};

// The missing out.txt shows that a header is refused before the output file is created.
TEST_P(RefusedHeader, ReportsItAndExitsWithOne) {
    TempDir dir;
    const RunResult result = runOn(dir, GetParam().recording, GetParam().channel);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

// Takes a plain function pointer, so the lambdas in the rows must not capture anything.
std::vector<std::uint8_t> headerWith(void (*change)(HeaderFields&)) {
    HeaderFields header;
    change(header);
    return RecordingWriter(header).contents();
}

// The channel count of the file goes into the message unchanged, even when it makes an empty range
// such as "1 through 0" or "1 through -3".
std::string channelRange(int highest) {
    return "Channel number invalid or not specified. Must be 1 through " + std::to_string(highest) +
           " for this file.\n";
}

// A header has 32036 bytes, so 32035 is the longest file that is still too short. The limit on
// samples per second comes from buffers of 120 bytes for each unit: 17895697 gives 2147483640,
// which fits a signed 32-bit size, and 17895698 gives 2147483760, which does not. Zero or negative
// channel counts lead to the channel message, whereas 9 has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedHeader,
    testing::Values(
        RefusedHeaderCase{"Empty", {}, "1", "Header Read Error\n", ""},
        RefusedHeaderCase{"OneByteShort", RecordingWriter().contents(32035), "1",
                          "Header Read Error\n", ""},
        RefusedHeaderCase{"MarkZero", headerWith([](HeaderFields& h) { h.headerCheck = 0; }), "1",
                          "Bad Header Check\n", ""},
        RefusedHeaderCase{"MarkTwo", headerWith([](HeaderFields& h) { h.headerCheck = 0x102; }),
                          "1", "Bad Header Check\n", ""},
        RefusedHeaderCase{"ChannelAboveTheFile", RecordingWriter().contents(), "4", "",
                          channelRange(3)},
        RefusedHeaderCase{"NoChannels", headerWith([](HeaderFields& h) { h.numChannels = 0; }), "1",
                          "", channelRange(0)},
        RefusedHeaderCase{"NegativeChannels",
                          headerWith([](HeaderFields& h) { h.numChannels = -3; }), "1", "",
                          channelRange(-3)},
        RefusedHeaderCase{"NineChannels", headerWith([](HeaderFields& h) { h.numChannels = 9; }),
                          "1", "Bad Header -- Number of Channels 9 is above 8\n", ""},
        RefusedHeaderCase{"SampleRateZero", headerWith([](HeaderFields& h) { h.sampleRate = 0; }),
                          "1", "Bad Header -- Sample Rate 0 is outside 1 through 1000\n", ""},
        RefusedHeaderCase{"SampleRateNegative",
                          headerWith([](HeaderFields& h) { h.sampleRate = -1; }), "1",
                          "Bad Header -- Sample Rate -1 is outside 1 through 1000\n", ""},
        RefusedHeaderCase{"SampleRateTooHigh",
                          headerWith([](HeaderFields& h) { h.sampleRate = 1001; }), "1",
                          "Bad Header -- Sample Rate 1001 is outside 1 through 1000\n", ""},
        RefusedHeaderCase{
            "NoSamplesPerSecond", headerWith([](HeaderFields& h) { h.samplesPerSecond = 0; }), "1",
            "Bad Header -- Total Samples per Second 0 is outside 1 through 17895697\n", ""},
        RefusedHeaderCase{
            "BuffersBeyond32Bits",
            headerWith([](HeaderFields& h) { h.samplesPerSecond = 17895698; }), "1",
            "Bad Header -- Total Samples per Second 17895698 is outside 1 through 17895697\n", ""}),
    [](const testing::TestParamInfo<RefusedHeaderCase>& param) { return param.param.name; });

// The converter reports this on standard output, like the faults of the header, and not on
// standard error.
TEST(RefusedHeader, SaysSoWhenTheRecordingCannotBeOpened) {
    TempDir dir;
    const RunResult result = runRec2txt({"-c", "1", "missing.rec", "out.txt"}, dir.path());
    EXPECT_EQ(result.out, "Can't open input file\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}

// The derived values, from the header phase in this process.
struct DerivedCase {
    std::int32_t sampleRate;
    std::int32_t samplesPerSecond;
    // 1000 divided by the sample rate, rounded down: 300 gives 3 and 128 gives 7.
    std::int32_t msPerSample;
    // One bit for each sample of a minute, in whole bytes, plus one: 100 samples a second give
    // 6000 / 8 + 1 = 751, and 3 give 180 / 8 + 1 = 23 after rounding down.
    std::int32_t flagLen;
};

void PrintTo(const DerivedCase& c, std::ostream* os) {
    *os << c.sampleRate << "/" << c.samplesPerSecond;
}

class DerivedValues : public testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedValues, FollowFromTheHeader) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = GetParam().sampleRate;
    header.samplesPerSecond = GetParam().samplesPerSecond;
    RecordingWriter(header).save(dir.file("in.rec"));
    const std::optional<rec2txt::Recording> recording =
        openQuietly(dir.file("in.rec"), dir.file("out.txt"));
    // The two values checked below are not members of the returned recording but are left behind
    // by the header phase. If opening failed, they could still be those of an earlier row, so the
    // test must stop here.
    ASSERT_TRUE(recording);
    EXPECT_EQ(msPerSample, GetParam().msPerSample);
    EXPECT_EQ(flagLen, GetParam().flagLen);
}

// The last row uses the highest accepted total: 17895697 * 60 is 1073741820, which still fits 32
// bits, and dividing by 8 and adding 1 gives 134217728.
INSTANTIATE_TEST_SUITE_P(Headers, DerivedValues,
                         testing::Values(DerivedCase{100, 100, 10, 751},
                                         DerivedCase{1000, 2, 1, 16}, DerivedCase{300, 8, 3, 61},
                                         DerivedCase{1, 3, 1000, 23},
                                         DerivedCase{128, 17895697, 7, 134217728}));

}  // namespace
