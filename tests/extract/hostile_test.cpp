// Hostile input through the real binary: random bytes, headers with extreme
// fields, damaged blocks, wrapping ticks, over-long time texts and unusual
// recording files. Every run must end with the exact status and message of
// its row, leave the recording as it was and create nothing but the sample
// text file its row expects.
//
// Rows that other tests already hold are not repeated here: refused headers
// with sampleRate 0, -1 and 1001, numChannels 0, -3 and 9, samplesPerSecond
// 0 and 17895698 (header_test); blocks over each capacity one block at a
// time (block_reader_test); the output operand a directory, /dev/full or
// the recording itself, and a FIFO as the recording (faults_test).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/dir_snapshot.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Ten hours in milliseconds. The sample text file gives the start as minutes and seconds, so a
// block at this tick appears there as 600. and 0.000.
constexpr std::uint32_t k10am = 36000000;
constexpr std::int32_t kInt32Max = 2147483647;
// Written as a subtraction because 2147483648 does not fit an int, so the negated literal would
// have a wider type.
constexpr std::int32_t kInt32Min = -2147483647 - 1;

struct Expected {
    int status;
    // Standard output. When the run gets past the header phase, the text from
    // the user-selections report on; the header report before it is only
    // checked for its first line.
    std::string out;
    std::string err;
    // An empty pair of braces in a row leaves this unset, which demands that no out.txt appears.
    // That is different from expecting an empty file.
    std::optional<std::string> file;  // out.txt as written; none: not created
};

// Runs the converter in dir with run and checks the row's expectations,
// the recording and every other file in dir.
void expectRunOf(const TempDir& dir, const std::function<RunResult()>& run,
                 const Expected& expected) {
    // Not const, because the expected output file is added to it after the run. Comparing the
    // result with a fresh snapshot then covers the recording, the output and any stray file at
    // once.
    DirSnapshot before = snapshot(dir.path());
    const RunResult result = run();
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.err, expected.err);
    const std::size_t report = result.out.find("User Selections\n");
    // If the run should have reached the user selections but did not, the whole output is compared
    // instead. That comparison fails and shows what was printed.
    if (expected.out.starts_with("User Selections\n") && report != std::string::npos) {
        EXPECT_TRUE(result.out.starts_with("\nHeader information from input file:   "))
            << result.out;
        EXPECT_EQ(result.out.substr(report), expected.out);
    } else {
        EXPECT_EQ(result.out, expected.out);
    }
    if (expected.file) {
        // Without this entry, a correctly written out.txt would count as an unexpected change.
        // When no file is expected, the entry stays out, and a file that was created makes the
        // snapshots differ.
        before["out.txt"] = *expected.file;
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

void expectRun(const TempDir& dir, const std::vector<std::string>& args, const Expected& expected) {
    expectRunOf(
        dir, [&] { return runRec2txt(args, dir.path()); }, expected);
}

// The C++ standard fixes the number sequence of mt19937, so a seed gives the same bytes on all
// platforms. The standard distributions have no such guarantee, hence the shift that takes the top
// 8 of 32 bits. A new seed gives new bytes, and with them possibly another first error, so the
// expected message of a row has to be checked again when its seed changes.
Bytes randomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(engine() >> 24);
    }
    return bytes;
}

// With one channel, the samples in a block are also the samples per channel, which keeps the
// expected counts simple. Rate and total per second are separate fields, so a row can make them
// disagree in order to reach one limit before another.
HeaderFields oneChannel(std::int32_t rate = 100, std::int32_t perSecond = 100) {
    HeaderFields header;
    header.numChannels = 1;
    header.sampleRate = rate;
    header.samplesPerSecond = perSecond;
    return header;
}

// The tail follows the header without any block structure of its own, so the first block is read
// straight from these bytes.
Bytes headerThen(const Bytes& tail, HeaderFields header = oneChannel()) {
    return RecordingWriter(header).bytes(tail).contents();
}

// Starts from the default header with three channels, so that the one changed field is the only
// thing that can be refused.
Bytes headerWith(void (*change)(HeaderFields&)) {
    HeaderFields header;
    change(header);
    return RecordingWriter(header).contents();
}

// A good block of two samples, then one whose blockSize is size.
Bytes blockSized(std::int32_t size) {
    RecordingWriter writer(oneChannel());
    // The value -200 does not fit one signed byte, so this good block holds a one-byte and a
    // two-byte sample. Its two samples are what the file must still contain when the next block is
    // damaged.
    writer.block(k10am, {1, -200});
    RawBlock bad;
    // Two samples of 10 ms each end exactly here. The damaged block thus follows without a gap,
    // and no gap warning can mix with the expected error.
    bad.blockTick = k10am + 20;
    bad.payload = {3, 4};
    // Sets the size stored in the block independently of the payload, which remains two bytes
    // long.
    bad.blockSize = size;
    return writer.raw(bad).contents();
}

// Here the test chooses flags and payload bytes itself instead of having them made from sample
// values, which allows combinations that do not fit together.
Bytes oneRawBlock(HeaderFields header, std::vector<std::uint8_t> flags,
                  std::vector<std::uint8_t> payload) {
    RawBlock block;
    block.blockTick = k10am;
    block.flags = std::move(flags);
    block.payload = std::move(payload);
    return RecordingWriter(header).raw(block).contents();
}

// Three samples from 4294967290 on, so the last tick wraps to 14, then a
// block at 100.
Bytes wrappingTicks() {
    RecordingWriter writer(oneChannel());
    // At 10 ms a sample, the ticks are 4294967290, then 4 and 14 after passing 2^32. The next
    // sample would be due at 24, so a block at 100 leaves a gap of 76 ms, which is 7 whole
    // samples.
    writer.block(4294967290U, {1, 2, 3}).block(100, {4, 5});
    return writer.contents();
}

// The extra lines must bring their own line ends. They go between the channel and the blank line
// that closes the report.
std::string selections(const std::string& lines = "") {
    return "User Selections\n   Channel: 1\n" + lines + "\n";
}

// The value read fills two lines, which is right only for recordings with one channel. The number
// of blocks includes the last attempt to read one: a file without blocks gives 1, and two good
// blocks give 3. The spaces before the line ends belong to the exact text and differ from line to
// line.
std::string statistics(int blocks, int read, int sent) {
    return "\nFinished\n   Blocks read: " + std::to_string(blocks) +
           "   \n   Samples read: " + std::to_string(read) +
           "   \n   Samples per channel: " + std::to_string(read) +
           "  \n   Samples sent to output file: " + std::to_string(sent) + "\n\n";
}

// A damaged block is met once in the counting pass and again in the writing pass, so its messages
// appear on both sides of the reset line. The block number counts from 1.
std::string badBlockTwice(const std::string& message, int block) {
    const std::string both =
        message + "\nError Reading Block in Block " + std::to_string(block) + "\n";
    return both + "Resetting fseek\n" + both;
}

// The file starts with an empty heading line. The next line holds the sample count, the format,
// 0.010 seconds per sample and the start as 600 minutes and 0.000 seconds, padded with spaces to
// fixed widths. Then comes one sample per line, with carriage return and line feed throughout.
const std::string kTwoSamples =
    "\r\n2         (1f10.0)            0.010     600.      0.000     \r\n1\r\n-200\r\n";

std::string badHeader(const std::string& what) {
    return "Bad Header -- " + what + "\n";
}

struct HostileCase {
    std::string name;
    Bytes recording;
    std::vector<std::string> options;  // before the operands in.rec out.txt
    Expected expected;
};

// Keeps failure messages readable: without it GoogleTest would print the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithItsStatusAndMessageAndHarmsNothing) {
    TempDir dir;
    writeFile(dir.file("in.rec"), GetParam().recording);
    std::vector<std::string> args = GetParam().options;
    // The options of a row come first and the operands last. The names are fixed because
    // expectRunOf looks for the output under out.txt.
    args.insert(args.end(), {"in.rec", "out.txt"});
    expectRun(dir, args, GetParam().expected);
}

const std::vector<std::string> kChannel1 = {"-c", "1"};

// The information at the start of a block takes 24 bytes. After a good header, 23 bytes are
// therefore taken as the end of the recording, without a message, whereas 100000 bytes fill it and
// fail on the check ID. Both runs end with status 0, and since no sample was counted, no output
// file is created.
INSTANTIATE_TEST_SUITE_P(
    RandomBytes, Hostile,
    testing::Values(
        HostileCase{"OneByte", randomBytes(1, 1), kChannel1, {1, "Header Read Error\n", "", {}}},
        HostileCase{"OneByteShortOfAHeader",
                    randomBytes(32035, 2),
                    kChannel1,
                    {1, "Header Read Error\n", "", {}}},
        HostileCase{
            "AHeaderLong", randomBytes(32036, 3), kChannel1, {1, "Bad Header Check\n", "", {}}},
        HostileCase{"AHundredThousand",
                    randomBytes(100000, 4),
                    kChannel1,
                    {1, "Bad Header Check\n", "", {}}},
        HostileCase{"AfterAHeaderShortOfAnInfoBlock",
                    headerThen(randomBytes(23, 5)),
                    kChannel1,
                    {0, selections() + "Resetting fseek\n" + statistics(1, 0, 0), "", {}}},
        HostileCase{
            "AfterAHeader",
            headerThen(randomBytes(100000, 6)),
            kChannel1,
            {0,
             selections() + badBlockTwice("ERROR -- Bad Header Check ID", 1) + statistics(1, 0, 0),
             "",
             {}}}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Two of these rows differ in more than their number: 255 channels are refused on standard output
// as above 8, but the lowest negative count gives the channel range message on standard error. At
// the limit of samples per second the run goes through, and with no block to read it ends with
// status 0 and no file.
INSTANTIATE_TEST_SUITE_P(
    ExtremeHeaders, Hostile,
    testing::Values(
        HostileCase{"SampleRateInt32Max",
                    headerWith([](HeaderFields& h) { h.sampleRate = kInt32Max; }),
                    kChannel1,
                    {1, badHeader("Sample Rate 2147483647 is outside 1 through 1000"), "", {}}},
        HostileCase{"SampleRateInt32Min",
                    headerWith([](HeaderFields& h) { h.sampleRate = kInt32Min; }),
                    kChannel1,
                    {1, badHeader("Sample Rate -2147483648 is outside 1 through 1000"), "", {}}},
        HostileCase{"Channels255",
                    headerWith([](HeaderFields& h) { h.numChannels = 255; }),
                    kChannel1,
                    {1, badHeader("Number of Channels 255 is above 8"), "", {}}},
        HostileCase{"ChannelsInt32Min",
                    headerWith([](HeaderFields& h) { h.numChannels = kInt32Min; }),
                    kChannel1,
                    {1,
                     "",
                     "Channel number invalid or not specified. Must be 1 through -2147483648 for "
                     "this file.\n",
                     {}}},
        HostileCase{
            "SamplesPerSecondNegative",
            headerWith([](HeaderFields& h) { h.samplesPerSecond = -1; }),
            kChannel1,
            {1, badHeader("Total Samples per Second -1 is outside 1 through 17895697"), "", {}}},
        HostileCase{"SamplesPerSecondInt32Max",
                    headerWith([](HeaderFields& h) { h.samplesPerSecond = kInt32Max; }),
                    kChannel1,
                    {1,
                     badHeader("Total Samples per Second 2147483647 is outside 1 through 17895697"),
                     "",
                     {}}},
        // The largest accepted: two buffers of 2147483640 bytes, never touched.
        HostileCase{"SamplesPerSecondAtItsLimit",
                    headerWith([](HeaderFields& h) { h.samplesPerSecond = 17895697; }),
                    kChannel1,
                    {0, selections() + "Resetting fseek\n" + statistics(1, 0, 0), "", {}}}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Damage ends the reading but not with status 1; samples before it are kept. At 100 samples a
// second a block has 24 bytes of information and 751 of flags, so the size 2147483647 leaves a
// payload of 2147482872, above the 12000 allowed. At 1 a second the limit is 60 samples, which 61
// and 64 both exceed. With rate 200 and total 201, 12001 samples pass the total of 12060 but not
// the 12000 per channel. In the flag row, 0x02 marks the second sample, so 0x9C becomes 156 and
// not -100.
INSTANTIATE_TEST_SUITE_P(
    DamagedBlocks, Hostile,
    testing::Values(
        HostileCase{"BlockSizeZero",
                    blockSized(0),
                    kChannel1,
                    {0, selections() + badBlockTwice("Block Read Error", 2) + statistics(2, 2, 2),
                     "", kTwoSamples}},
        HostileCase{"BlockSize23",
                    blockSized(23),
                    kChannel1,
                    {0, selections() + badBlockTwice("Block Read Error", 2) + statistics(2, 2, 2),
                     "", kTwoSamples}},
        HostileCase{"BlockSizeNegative",
                    blockSized(-1),
                    kChannel1,
                    {0, selections() + badBlockTwice("Block Read Error", 2) + statistics(2, 2, 2),
                     "", kTwoSamples}},
        HostileCase{"BlockSizeInt32Min",
                    blockSized(kInt32Min),
                    kChannel1,
                    {0, selections() + badBlockTwice("Block Read Error", 2) + statistics(2, 2, 2),
                     "", kTwoSamples}},
        HostileCase{
            "BlockSizeInt32Max",
            blockSized(kInt32Max),
            kChannel1,
            {0,
             selections() +
                 badBlockTwice("ERROR -- Block payload of 2147482872 bytes is larger than 12000 "
                               "bytes",
                               2) +
                 statistics(2, 2, 2),
             "", kTwoSamples}},
        HostileCase{"OverTmpData",
                    oneRawBlock(oneChannel(1, 1), {}, Bytes(61, 5)),
                    kChannel1,
                    {0,
                     selections() + badBlockTwice("ERROR -- Block holds more than 60 samples", 1) +
                         statistics(1, 0, 0),
                     "",
                     {}}},
        HostileCase{"OverTheFlagBits",
                    oneRawBlock(oneChannel(1, 1), {}, Bytes(64, 5)),
                    kChannel1,
                    {0,
                     selections() + badBlockTwice("ERROR -- Block holds more than 60 samples", 1) +
                         statistics(1, 0, 0),
                     "",
                     {}}},
        HostileCase{
            "OverSamplesPerChannel",
            oneRawBlock(oneChannel(200, 201), {}, Bytes(12001, 5)),
            kChannel1,
            {0,
             selections() +
                 badBlockTwice("ERROR -- Block holds more than 12000 samples per channel", 1) +
                 statistics(1, 0, 0),
             "",
             {}}},
        // The last flag says two bytes with one byte left: it is the low byte.
        HostileCase{"TwoByteFlagWithOneByteLeft",
                    oneRawBlock(oneChannel(), {0x02}, {0x05, 0x9C}),
                    kChannel1,
                    {0, selections() + "Resetting fseek\n" + statistics(2, 2, 2), "",
                     "\r\n2         (1f10.0)            0.010     600.      0.000     \r\n"
                     "5\r\n156\r\n"}},
        HostileCase{"TicksWrapPast32Bits",
                    wrappingTicks(),
                    kChannel1,
                    {0,
                     selections() + "Resetting fseek\n" +
                         "WARNING -- Gap of 0:00:00.076 (7 samples) found in data at 0:00:00.014, "
                         "between blocks 1 and 2\n" +
                         statistics(3, 5, 5),
                     "",
                     "\r\n5         (1f10.0)            0.010     71582.    47.290    \r\n"
                     "1\r\n2\r\n3\r\n4\r\n5\r\n"}},
        HostileCase{"TicksWrapPast32BitsWithAStart",
                    wrappingTicks(),
                    {"-c", "1", "-s", "0:00:00.05"},
                    {0,
                     selections("   Start Time: 0:00:00.050\n") + "Resetting fseek\n" +
                         "WARNING -- Gap of 0:00:00.076 (7 samples) found in data at 0:00:00.014, "
                         "between blocks 1 and 2\n" +
                         statistics(3, 5, 2),
                     "",
                     "\r\n2         (1f10.0)            0.010     0.        0.100     \r\n"
                     "4\r\n5\r\n"}}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Round brackets are needed here, since braces would build a string from two characters. Linux
// limits a single argument to 131072 bytes with 4 KiB pages, so a much longer text could not be
// passed to the converter at all.
const std::string kLong(100000, 'H');

// The bad time texts are refused before the header report, so the message is the whole output,
// although the recording itself is good. The heading has no such limit: all 100000 characters must
// appear in the report and again as the first line of the file, where the other rows have an empty
// line.
INSTANTIATE_TEST_SUITE_P(
    LongTexts, Hostile,
    testing::Values(HostileCase{"StartOf250",
                                RecordingWriter().contents(),
                                {"-c", "1", "-s", std::string(250, '1')},
                                {1, "Invalid Time String\n", "", {}}},
                    HostileCase{"EndOf1000",
                                RecordingWriter().contents(),
                                {"-c", "1", "-e", std::string(999, '9') + "."},
                                {1, "Invalid Time String\n", "", {}}},
                    HostileCase{"StartOf100000",
                                RecordingWriter().contents(),
                                {"-c", "1", "-s", std::string(100000, ':')},
                                {1, "Invalid Time String\n", "", {}}},
                    HostileCase{
                        "HeadingOf100000",
                        RecordingWriter(oneChannel()).block(k10am, {7}).contents(),
                        {"-c", "1", "-h", kLong},
                        {0,
                         "User Selections\n   Channel: 1\n   File Heading: \"" + kLong +
                             "\"\n\nResetting fseek\n" + statistics(2, 1, 1),
                         "",
                         kLong + "\r\n1         (1f10.0)            0.010     600.      0.000     "
                                 "\r\n7\r\n"}}),
    [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

TEST(HostileRecording, ThatCannotBeReadIsNotOpened) {
    // Root reads any file, so the converter runs as nobody, from a copy that
    // nobody reaches whatever the permissions on the way to the build.
    TempDir bin;
    TempDir dir;
    // The other user must be able to pass through both directories. It must also be allowed to
    // create files in dir, so that the recording is the only thing that can stop the run.
    std::filesystem::permissions(bin.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string converter = bin.file("rec2txt");
    std::filesystem::copy_file(rec2txtBinary(), converter);
    // A directory further up may still be closed to that user. This trial tells such a setup apart
    // from a real failure, and the test is then skipped.
    if (runUnprivileged({"/usr/bin/test", "-x", converter}, dir.path()).status != 0) {
        GTEST_SKIP() << "the unprivileged user cannot reach " << bin.path();
    }
    RecordingWriter().save(dir.file("in.rec"));
    // Has to come after the recording is saved, and removes all permissions, including those of
    // the owner.
    std::filesystem::permissions(dir.file("in.rec"), std::filesystem::perms::none);
    // Uses expectRunOf directly because expectRun would start the converter through runRec2txt,
    // with the rights of the test itself.
    expectRunOf(dir,
                [&] {
                    return runUnprivileged({converter, "-c", "1", "in.rec", "out.txt"}, dir.path());
                },
                {1, "Can't open input file\n", "", {}});
}

// On Linux a directory can be opened for reading and only the read fails. The run therefore gets
// past the opening and reports a missing header, not a file that cannot be opened.
TEST(HostileRecording, ThatIsADirectoryHasNoHeader) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("in.rec"));
    expectRun(dir, {"-c", "1", "in.rec", "out.txt"}, {1, "Header Read Error\n", "", {}});
}

}  // namespace
