// Both passes end to end: which samples a window takes, the gap warnings,
// bad blocks, the statistics and the sample text file, byte for byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// Ticks here are milliseconds since midnight: 10 * 3600 * 1000 = 36000000. A run whose first
// sample lies there shows it in the header line as 600. minutes and 0.000 seconds.
constexpr std::uint32_t k10am = 36000000;

// The sample rate is left at the HeaderFields default, which the whole-console test pins as 100.
// With one channel the total per second must then be 100 too, and samples lie 10 ms apart.
HeaderFields oneChannelAt100() {
    HeaderFields header;
    header.numChannels = 1;
    header.samplesPerSecond = 100;
    return header;
}

// Three blocks of 5 samples at 10 ms: A at 10:00:00.000, B right after it,
// and C cAfterA milliseconds after A.
RecordingWriter threeBlocksWithCAt(std::uint32_t cAfterA) {
    // Five samples of 10 ms fill 50 ms, so B at +50 follows A without a gap. B's last sample lies
    // at +90 and the next one is due at +100. The gap before C is therefore cAfterA - 100: 900 ms
    // for 1000, none for 100.
    RecordingWriter writer(oneChannelAt100());
    writer.block(k10am, {1, 2, 3, 4, 5});
    writer.block(k10am + 50, {6, 7, 8, 9, 10});
    writer.block(k10am + cAfterA, {11, 12, 13, 14, 15});
    return writer;
}

// C after a gap of 900 ms (90 samples).
RecordingWriter threeBlocks() {
    return threeBlocksWithCAt(1000);
}

// C right after B: 10:00:00.000, .050 and .100, no gap.
RecordingWriter threeAdjacentBlocks() {
    return threeBlocksWithCAt(100);
}

// Gaps of exactly one sample, of zero, negative, and below one sample.
RecordingWriter smallGaps() {
    RecordingWriter writer(oneChannelAt100());
    // The first block holds ticks 1000 and 1010, so 1020 is due next. The block at 1030 is late by
    // 10 ms, one whole sample, and is the only one the expected console warns about. After it 1040
    // comes exactly when due, 1035 comes 15 ms before the 1050 then due, and 1049 is 4 ms past
    // 1045, less than a sample.
    writer.block(1000, {1, 2}).block(1030, {3}).block(1040, {4}).block(1035, {5}).block(1049, {6});
    return writer;
}

// A block whose last sample lies at tick 0, then one long after it.
RecordingWriter blockEndingAtTickZero() {
    // The second block starts 4990 ms after the next sample was due, yet the expected console has
    // no gap warning: this pins what happens when the previous block's last tick is 0.
    RecordingWriter writer(oneChannelAt100());
    writer.block(0, {7}).block(5000, {8});
    return writer;
}

// A header with no data after it. The expected statistics still report one block read, with no
// samples, and no output file is written.
RecordingWriter noBlocks() {
    return RecordingWriter(oneChannelAt100());
}

// The second block carries a wrong check ID and no samples of its own, so the run has only A's
// five to count. The expected console shows the error twice, before and after "Resetting fseek",
// because both passes run into the same block.
RecordingWriter badBlockSecond() {
    RecordingWriter writer(oneChannelAt100());
    writer.block(k10am, {1, 2, 3, 4, 5});
    RawBlock bad;
    bad.checkId = 0x1234;
    return writer.raw(bad);
}

// The tick is C's from threeBlocks, 900 ms late, but the block ends early and is never accepted,
// so the expected console has the read error and no gap warning. The ten samples before it are
// still written.
RecordingWriter badBlockThird() {
    RecordingWriter cut(oneChannelAt100());
    cut.block(k10am, {1, 2, 3, 4, 5}).block(k10am + 50, {6, 7, 8, 9, 10});
    RawBlock shortPayload;
    shortPayload.blockTick = k10am + 1000;
    shortPayload.payload = {1, 2, 3};
    shortPayload.blockSize = cut.flagLen() + 24 + 4;  // one byte more than the file holds
    return cut.raw(shortPayload);
}

// 3 channels, one block of 100 samples: 33 groups and one incomplete.
RecordingWriter incompleteGroup() {
    // Samples are interleaved by channel, so sample k belongs to channel k % 3 + 1. Channel 2 gets
    // 1, 4, ... 97, which is 33 values. Sample 99 starts a 34th group that has no channel 2, and
    // it counts only towards the samples read.
    HeaderFields header;
    header.numChannels = 3;
    header.samplesPerSecond = 300;
    RecordingWriter writer(header);
    std::vector<std::int16_t> samples;
    for (std::int16_t k = 0; k < 100; ++k) {
        samples.push_back(k);
    }
    return writer.block(k10am, samples);
}

// The body of a sample text file as expected: one decimal value to a line, each ended by CR LF
// whatever the platform.
std::string lines(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) {
        text += std::to_string(value) + "\r\n";
    }
    return text;
}

// The times go between the channel line and the closing blank line, so each line passed in must
// bring its own newline. A run with a heading or another channel spells the report out instead.
std::string selections(const std::string& times = "") {
    return "User Selections\n   Channel: 1\n" + times + "\n";
}

// The spaces before the newlines are part of the console format and are compared too. The blocks
// argument is the number of the block where the run stopped: one more than the file holds when it
// reaches the end, the bad block's own number on an error, or the last block looked at when the
// window ends early.
std::string statistics(int blocks, int read, int perChannel, int sent) {
    return "\nFinished\n   Blocks read: " + std::to_string(blocks) +
           "   \n   Samples read: " + std::to_string(read) +
           "   \n   Samples per channel: " + std::to_string(perChannel) +
           "  \n   Samples sent to output file: " + std::to_string(sent) + "\n\n";
}

// The time printed is that of B's last sample, .090, while the length counts from .100, where the
// next sample was due, to C at 1.000: 900 ms, or 90 samples. The expected consoles have it after
// "Resetting fseek", so it comes from the second pass alone, and not when the window takes no
// sample.
const std::string kGapBeforeC =
    "WARNING -- Gap of 0:00:00.900 (90 samples) found in data at 10:00:00.090, between blocks 2 "
    "and 3\n";

// The recording is held as a function, not as a built writer, so each test makes its own when it
// runs and the table stays cheap to copy.
struct PassCase {
    std::string name;
    RecordingWriter (*recording)();
    std::vector<std::string> options;
    std::string console;              // standard output from the user-selections report on
    std::optional<std::string> file;  // none: no sample text file is written
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in PassCase's namespace.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised tests are registered as Windows/Passes, with the instantiation's prefix, so
// they do not clash with the plain TEST(Passes, ...) cases below, which do not use this fixture.
class Passes : public testing::TestWithParam<PassCase> {};

// Runs one case in a fresh directory where the output file already exists. That makes both
// outcomes visible: a run that selects samples must replace the old text, and one that selects
// none must leave it alone.
TEST_P(Passes, TakeTheWindowAndReportIt) {
    TempDir dir;
    GetParam().recording().save(dir.file("in.rec"));
    const std::string previous = "left as it was\n";
    writeFile(dir.file("out.txt"), std::vector<std::uint8_t>(previous.begin(), previous.end()));
    std::vector<std::string> args = GetParam().options;
    args.insert(args.end(), {"in.rec", "out.txt"});

    const RunResult result = runRec2txt(args, dir.path());
    // The status is 0 for the whole table, including empty windows and recordings that end in a
    // bad block; those are reported on standard output, not on standard error.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The header report before this point is left to PrintTheWholeConsoleOfARun. Skipping the two
    // newlines makes the rest begin at "User Selections", and comparing through to the end lets no
    // extra output pass.
    const std::size_t report = result.out.find("\n\nUser Selections\n");
    ASSERT_NE(report, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(report + 2), GetParam().console);
    const std::vector<std::uint8_t> file = readFile(dir.file("out.txt"));
    // Where the case has no file, the expected content falls back to the text put there before the
    // run.
    EXPECT_EQ(std::string(file.begin(), file.end()), GetParam().file.value_or(previous));
}

// The windows pin how times between samples are resolved. A start at .016 takes the sample at
// .010, so 14 of 15 remain, while a start inside the gap moves on to C and the header line says
// 1.000. An end is inclusive: .070 takes eight samples, and .050 takes the first of an adjacent B.
// An end at .045 stops after A's five without looking at B, but an end at .5, inside the gap,
// still takes C's first sample, giving 11.
INSTANTIATE_TEST_SUITE_P(
    Windows, Passes,
    testing::Values(
        PassCase{"NoWindow",
                 threeBlocks,
                 {"-c", "1"},
                 selections() + "Resetting fseek\n" + kGapBeforeC + statistics(4, 15, 15, 15),
                 "\r\n15        (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        PassCase{"StartBetweenTwoTicks",
                 threeBlocks,
                 {"-c", "1", "-s", "10:00:00.016"},
                 selections("   Start Time: 10:00:00.016\n") + "Resetting fseek\n" + kGapBeforeC +
                     statistics(4, 15, 15, 14),
                 "\r\n14        (1f10.0)            0.010     600.      0.010     \r\n" +
                     lines({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        PassCase{"StartBeforeTheFirstBlock",
                 threeBlocks,
                 {"-c", "1", "-s", "9:00:00", "-h", "H"},
                 "User Selections\n   Channel: 1\n   Start Time: 9:00:00.000\n"
                 "   File Heading: \"H\"\n\nResetting fseek\n" +
                     kGapBeforeC + statistics(4, 15, 15, 15),
                 "H\r\n15        (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        PassCase{"StartInsideAGap",
                 threeBlocks,
                 {"-c", "1", "-s", "10:00:00.5"},
                 selections("   Start Time: 10:00:00.500\n") + "Resetting fseek\n" + kGapBeforeC +
                     statistics(4, 15, 15, 5),
                 "\r\n5         (1f10.0)            0.010     600.      1.000     \r\n" +
                     lines({11, 12, 13, 14, 15})},
        PassCase{"StartAfterAllData",
                 threeBlocks,
                 {"-c", "1", "-s", "11:00:00"},
                 selections("   Start Time: 11:00:00.000\n") + "Resetting fseek\n" +
                     statistics(4, 15, 15, 0),
                 std::nullopt},
        PassCase{"StartAndEndInOneGap",
                 threeBlocks,
                 {"-c", "1", "-s", "10:00:00.2", "-e", "10:00:00.6"},
                 selections("   Start Time: 10:00:00.200\n   End Time:   10:00:00.600\n") +
                     "Resetting fseek\n" + statistics(3, 15, 15, 0),
                 std::nullopt},
        PassCase{"StartAndEndBeforeTheFirstBlock",
                 threeBlocks,
                 {"-c", "1", "-s", "9:00:00", "-e", "9:30:00"},
                 selections("   Start Time: 9:00:00.000\n   End Time:   9:30:00.000\n") +
                     "Resetting fseek\n" + statistics(1, 5, 5, 0),
                 std::nullopt},
        PassCase{"EndOnASampleTick",
                 threeBlocks,
                 {"-c", "1", "-e", "10:00:00.070"},
                 selections("   End Time:   10:00:00.070\n") + "Resetting fseek\n" +
                     statistics(2, 10, 10, 8),
                 "\r\n8         (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6, 7, 8})},
        PassCase{"EndOnTheFirstTickOfTheNextBlock",
                 threeAdjacentBlocks,
                 {"-c", "1", "-e", "10:00:00.050"},
                 selections("   End Time:   10:00:00.050\n") + "Resetting fseek\n" +
                     statistics(2, 10, 10, 6),
                 "\r\n6         (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6})},
        PassCase{"EndLessThanASampleAfterABlock",
                 threeBlocks,
                 {"-c", "1", "-e", "10:00:00.045"},
                 selections("   End Time:   10:00:00.045\n") + "Resetting fseek\n" +
                     statistics(1, 5, 5, 5),
                 "\r\n5         (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5})},
        PassCase{"EndInsideAGap",
                 threeBlocks,
                 {"-c", "1", "-e", "10:00:00.5"},
                 selections("   End Time:   10:00:00.500\n") + "Resetting fseek\n" + kGapBeforeC +
                     statistics(3, 15, 15, 11),
                 "\r\n11        (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
        PassCase{"GapsOfOneSampleZeroAndNegative",
                 smallGaps,
                 {"-c", "1"},
                 selections() + "Resetting fseek\n" +
                     "WARNING -- Gap of 0:00:00.010 (1 samples) found in data at 0:00:01.010, "
                     "between blocks 1 and 2\n" +
                     statistics(6, 6, 6, 6),
                 "\r\n6         (1f10.0)            0.010     0.        1.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6})},
        PassCase{
            "PreviousBlockEndingAtTickZero",
            blockEndingAtTickZero,
            {"-c", "1"},
            selections() + "Resetting fseek\n" + statistics(3, 2, 2, 2),
            "\r\n2         (1f10.0)            0.010     0.        0.000     \r\n" + lines({7, 8})},
        PassCase{"NoDataBlocks",
                 noBlocks,
                 {"-c", "1"},
                 selections() + "Resetting fseek\n" + statistics(1, 0, 0, 0),
                 std::nullopt},
        PassCase{"BadBlockBeforeTheStart",
                 badBlockSecond,
                 {"-c", "1", "-s", "10:00:05"},
                 selections("   Start Time: 10:00:05.000\n") +
                     "ERROR -- Bad Header Check ID\nError Reading Block in Block 2\n"
                     "Resetting fseek\n"
                     "ERROR -- Bad Header Check ID\nError Reading Block in Block 2\n" +
                     statistics(2, 5, 5, 0),
                 std::nullopt},
        PassCase{"BadBlockAfterTheStart",
                 badBlockThird,
                 {"-c", "1"},
                 selections() +
                     "Block Read Error\nError Reading Block in Block 3\nResetting fseek\n"
                     "Block Read Error\nError Reading Block in Block 3\n" +
                     statistics(3, 10, 10, 10),
                 "\r\n10        (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        PassCase{"IncompleteGroupOfThreeChannels",
                 incompleteGroup,
                 {"-c", "2"},
                 "User Selections\n   Channel: 2\n\nResetting fseek\n" + statistics(2, 100, 33, 33),
                 "\r\n33        (1f10.0)            0.010     600.      0.000     \r\n" +
                     lines({1,  4,  7,  10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46, 49,
                            52, 55, 58, 61, 64, 67, 70, 73, 76, 79, 82, 85, 88, 91, 94, 97})}),
    [](const testing::TestParamInfo<PassCase>& param) { return param.param.name; });

// The only test that compares the console from its first byte, including the header report the
// table above skips.
TEST(Passes, PrintTheWholeConsoleOfARun) {
    TempDir dir;
    threeBlocks().save(dir.file("in.rec"));
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "out.txt"}, dir.path());
    // A block here is 24 bytes of info, 751 of flags and 5 one-byte samples, 780 in all. The
    // blocks begin at offset 32036, so the third lies at 32036 + 2 * 780 = 33596. Three blocks in
    // the header against four read is expected, as the run goes on to the end of the file.
    EXPECT_EQ(result.out,
              "\n"
              "Header information from input file:   in.rec\n"
              "   Number of Channels: 1\n"
              "   Sample Rate: 100\n"
              "   Total Samples per Second: 100\n"
              "   Number of Data Blocks: 3\n"
              "   Last Block Size: 780 bytes   Last File Offset 33596 bytes\n"
              "   First Block Start Time: 01/01/70 00:00:00\n"
              "   Last Block Start Time: 01/01/70 00:00:00\n"
              "\n"
              "User Selections\n"
              "   Channel: 1\n"
              "\n"
              "Resetting fseek\n"
              "WARNING -- Gap of 0:00:00.900 (90 samples) found in data at 10:00:00.090, between "
              "blocks 2 and 3\n"
              "\n"
              "Finished\n"
              "   Blocks read: 4   \n"
              "   Samples read: 15   \n"
              "   Samples per channel: 15  \n"
              "   Samples sent to output file: 15\n"
              "\n");
}

// The text the table leaves in place is shorter than the outputs that replace it, so it could not
// show a leftover tail. Here 4096 bytes meet an output of 2 + 62 + 9 = 73, and a tail that was not
// cut would fail the comparison.
TEST(Passes, EmptyAnExistingOutputLongerThanTheirs) {
    TempDir dir;
    threeBlocks().save(dir.file("in.rec"));
    const std::vector<std::uint8_t> longer(4096, 'x');
    writeFile(dir.file("out.txt"), longer);
    const RunResult result =
        runRec2txt({"-c", "1", "-e", "10:00:00.025", "in.rec", "out.txt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    const std::vector<std::uint8_t> file = readFile(dir.file("out.txt"));
    EXPECT_EQ(
        std::string(file.begin(), file.end()),
        "\r\n3         (1f10.0)            0.010     600.      0.000     \r\n" + lines({1, 2, 3}));
}

// A start off the whole minute, to show how the header line splits it: 45296780 ms is
// 12:34:56.780, written as 754. minutes (12 * 60 + 34) and 56.780 seconds. The count is 6 blocks
// of 6000 samples.
TEST(Passes, WriteTheHeaderLineOfTheWorkedExample) {
    TempDir dir;
    RecordingWriter writer(oneChannelAt100());
    std::string samples;
    for (std::uint32_t block = 0; block < 6; ++block) {
        std::vector<std::int16_t> values;
        for (int i = 0; i < 6000; ++i) {
            values.push_back(static_cast<std::int16_t>(i % 1000 - 500));
            samples += std::to_string(i % 1000 - 500) + "\r\n";
        }
        // 6000 samples at 10 ms last exactly 60000 ms, so the blocks join without a gap and the
        // samples run on from one to the next.
        writer.block(45296780 + block * 60000, values);
    }
    writer.save(dir.file("in.rec"));
    const RunResult result =
        runRec2txt({"-c", "1", "-h", "12:34:56.780", "in.rec", "out.txt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    const std::vector<std::uint8_t> file = readFile(dir.file("out.txt"));
    const std::string header = "36000     (1f10.0)            0.010     754.      56.780    \r\n";
    // Checks the literal itself: 60 columns and CR LF. A space lost while editing it is then
    // reported as such and not only as a mismatch with the program's output.
    EXPECT_EQ(header.size(), 62U);
    EXPECT_EQ(std::string(file.begin(), file.end()), "12:34:56.780\r\n" + header + samples);
}

// Weeks of data: more samples than a signed 32-bit count holds. The blocks
// hold one-byte zeros, left as holes of a sparse file.
TEST(Passes, CountMoreThanTwoToThe31SamplesRead) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 200;
    header.samplesPerSecond = 1600;
    header.numChannels = 8;
    RecordingWriter writer(header);
    // 22400 blocks of 96000 samples make 2150400000, just above the signed 32-bit limit of
    // 2147483647. Fewer than 22370 blocks would no longer reach it.
    constexpr std::int32_t kBlocks = 22400;
    // Info, flags and one minute of samples: 1600 per second * 60 = 96000 one-byte values. The
    // number must agree with the header fields above, since the blocks are placed by it and their
    // info carries it.
    constexpr std::int32_t kBlockSize = 24 + 12001 + 96000;
    const std::string path = dir.file("weeks.rec");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> head = writer.headerBytes();
    std::fwrite(head.data(), 1, head.size(), file);
    for (std::int32_t block = 0; block < kBlocks; ++block) {
        RawBlock raw;
        raw.blockTick = static_cast<std::uint32_t>(block) * 60000U;
        const std::vector<std::uint8_t> info = infoBlockBytes(raw, kBlockSize);
        // The product is taken in long because the offsets pass 2.4 billion, beyond a 32-bit int.
        // Seeking over the flags and payload is what leaves them as holes that read back as zeros.
        std::fseek(file, 32036L + static_cast<long>(block) * kBlockSize, SEEK_SET);
        std::fwrite(info.data(), 1, info.size(), file);
    }
    // The last write ends after an info block, so the file has to be stretched over the final
    // flags and payload or the last block would come up short. Info bytes still buffered are
    // written by fclose at their own offset, inside the new length.
    ASSERT_EQ(ftruncate(fileno(file), 32036L + static_cast<long>(kBlocks) * kBlockSize), 0);
    ASSERT_EQ(std::fclose(file), 0);

    // The last 20 blocks are written: their ticks begin at 373 hours.
    const RunResult result =
        runRec2txt({"-c", "8", "-s", "373:00:00", "weeks.rec", "out.txt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    // Spelled out because statistics() takes int, which 2150400000 does not fit. Hour 373 is
    // minute 22380, so blocks 22380 to 22399 are taken: 20 * 96000 / 8 channels = 240000 samples
    // sent.
    const std::string statistics =
        "\nFinished\n"
        "   Blocks read: 22401   \n"
        "   Samples read: 2150400000   \n"
        "   Samples per channel: 268800000  \n"
        "   Samples sent to output file: 240000\n\n";
    // Guards the subtraction below: with shorter output the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(result.out.size(), statistics.size());
    EXPECT_EQ(result.out.substr(result.out.size() - statistics.size()), statistics);
    // An empty heading's CR LF, the 62-byte header line, and "0" with CR LF for each sample.
    // Checking the size avoids building the whole text for comparison.
    EXPECT_EQ(std::filesystem::file_size(dir.file("out.txt")), 2U + 62U + 240000U * 3U);
}

}  // namespace
