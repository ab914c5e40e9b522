// How the process meets the world around it: standard streams that are
// closed when it starts, a reader of its output that leaves early, a limit
// on the size of the files it writes. None of these may end a run with a
// wrong file and status 0, or by a signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// 200000 samples of channel 1, far more text than a pipe or the output
// buffer holds, in 100 blocks of 10 seconds; with gaps, a gap of 10 seconds
// comes before each block but the first, and the console report is many
// kilobytes, more than its stream's buffer.
RecordingWriter manySamples(bool gaps = false) {
    HeaderFields header;
    header.numChannels = 1;
    header.sampleRate = 200;
    header.samplesPerSecond = 200;
    RecordingWriter writer(header);
    std::vector<std::int16_t> samples(2000);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<std::int16_t>(k * 13 % 4000 - 2000);
    }
    const std::uint32_t step = gaps ? 20000 : 10000;
    for (std::uint32_t block = 0; block < 100; ++block) {
        writer.block(36000000 + block * step, samples);
    }
    return writer;
}

// The sample text file a run with every stream open writes.
std::string referenceOutput(const TempDir& dir) {
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "ref.txt"}, dir.path());
    EXPECT_EQ(result.status, 0);
    const std::vector<std::uint8_t> bytes = readFile(dir.file("ref.txt"));
    std::filesystem::remove(dir.file("ref.txt"));
    return {bytes.begin(), bytes.end()};
}

std::string contentsOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

struct ClosedCase {
    std::string name;
    Streams streams;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedStreams : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStreams, NeverLetTheConsoleIntoTheFiles) {
    TempDir dir;
    manySamples(true).save(dir.file("in.rec"));
    const std::vector<std::uint8_t> recording = readFile(dir.file("in.rec"));
    const std::string reference = referenceOutput(dir);

    const RunResult result = runProgramWith({rec2txtBinary(), "-c", "1", "in.rec", "out.txt"},
                                            dir.path(), GetParam().streams);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("in.rec")), recording);
    EXPECT_TRUE(contentsOf(dir.file("out.txt")) == reference)
        << "the sample text file differs from that of an ordinary run";
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreams,
                         testing::Values(ClosedCase{"InputAndOutput", {true, true, false, false}},
                                         ClosedCase{"AllThree", {true, true, true, false}}),
                         [](const testing::TestParamInfo<ClosedCase>& param) {
                             return param.param.name;
                         });

TEST(ConsoleReader, ThatLeavesEarlyLeavesACompleteFileAndStatusZero) {
    TempDir dir;
    manySamples().save(dir.file("in.rec"));
    const std::string reference = referenceOutput(dir);
    Streams streams;
    streams.outputGone = true;
    const RunResult result =
        runProgramWith({rec2txtBinary(), "-c", "1", "in.rec", "out.txt"}, dir.path(), streams);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(contentsOf(dir.file("out.txt")) == reference);
}

TEST(OutputReader, ThatLeavesEarlyIsAWriteFailure) {
    TempDir dir;
    manySamples().save(dir.file("in.rec"));
    const std::string fifo = dir.file("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char first[16];
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t got = read(fd, first, sizeof first);
            close(fd);
        }
    });
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "out.fifo"}, dir.path());
    reader.join();
    const std::string ending = "Resetting fseek\nError writing output file: Broken pipe\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
}

TEST(FileSizeLimit, IsAWriteFailureThatLeavesTheFileAsWritten) {
    TempDir dir;
    manySamples().save(dir.file("in.rec"));
    const std::string reference = referenceOutput(dir);
    // bash's ulimit -f counts blocks of 1024 bytes.
    const RunResult result = runProgram({"/bin/bash", "-c", "ulimit -f 100 && exec \"$0\" \"$@\"",
                                         rec2txtBinary(), "-c", "1", "in.rec", "out.txt"},
                                        dir.path());
    const std::string ending = "Resetting fseek\nError writing output file: File too large\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contentsOf(dir.file("out.txt")) == reference.substr(0, 102400));
}

}  // namespace
