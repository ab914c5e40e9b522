// Runs that must end with status 1 and one clear message, and must never
// harm the recording.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/dir_snapshot.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// The default header has three channels, so the six values make two samples per channel. Their
// text is tiny, so in the full-disk test it meets the full device only at the final flush.
RecordingWriter smallRecording() {
    RecordingWriter writer;
    writer.block(36000000, {1, 2, 3, 4, 5, 6});
    return writer;
}

// 240000 samples of channel 1: far more text than one output buffer holds.
RecordingWriter largeRecording() {
    HeaderFields header;
    header.numChannels = 1;
    header.samplesPerSecond = 200;
    header.sampleRate = 200;
    RecordingWriter writer(header);
    // At 200 samples a second, 12000 samples last 60000 ms, which is why the block ticks below
    // step by 60000 and leave no gap. The text of -12345 with its line end takes 8 bytes, so the
    // 240000 samples make 1920000 bytes of output.
    std::vector<std::int16_t> samples(12000, -12345);
    for (std::uint32_t block = 0; block < 20; ++block) {
        writer.block(block * 60000 + 1, samples);
    }
    return writer;
}

const std::string kSameFile = "ERROR -- Output file is the input file\n";

struct SameFileCase {
    std::string name;
    std::string output;  // the output operand, in a directory holding in.rec
};

// GoogleTest finds this by argument lookup and shows the name of a failing row instead of the raw
// bytes of the struct. It must stay in the namespace of the struct.
void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SameFile : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    smallRecording().save(dir.file("in.rec"));
    // A relative link target is resolved from the directory of the link, so the bare name reaches
    // the recording beside it.
    std::filesystem::create_symlink("in.rec", dir.file("link.rec"));
    std::filesystem::create_hard_link(dir.file("in.rec"), dir.file("hard.rec"));
    // The system walks through sub to resolve sub/../in.rec, so without this directory that row
    // would name a path that does not exist.
    std::filesystem::create_directory(dir.file("sub"));
    const DirSnapshot before = snapshot(dir.path());

    const RunResult result = runRec2txt({"-c", "1", "in.rec", GetParam().output}, dir.path());
    // The empty standard output shows that the refusal comes even before the header report.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kSameFile);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, SameFile,
    testing::Values(SameFileCase{"SameName", "in.rec"}, SameFileCase{"OtherSpelling", "./in.rec"},
                    SameFileCase{"ThroughADirectory", "sub/../in.rec"},
                    SameFileCase{"SymbolicLink", "link.rec"}, SameFileCase{"HardLink", "hard.rec"}),
    [](const testing::TestParamInfo<SameFileCase>& param) { return param.param.name; });

// The parameterized rows are registered as Operands/SameFile, so this plain test can use the suite
// name SameFile without mixing fixtures.
TEST(SameFile, IsAlsoRefusedWhenTheRecordingIsNamedThroughALink) {
    TempDir dir;
    smallRecording().save(dir.file("in.rec"));
    std::filesystem::create_symlink("in.rec", dir.file("link.rec"));
    const DirSnapshot before = snapshot(dir.path());
    const RunResult result = runRec2txt({"-c", "1", "link.rec", "in.rec"}, dir.path());
    EXPECT_EQ(result.err, kSameFile);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

struct FullDiskCase {
    std::string name;
    // A function rather than a finished recording, so that the samples are built only when the row
    // runs.
    RecordingWriter (*recording)();
};

void PrintTo(const FullDiskCase& c, std::ostream* os) {
    *os << c.name;
}

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

// /dev/full can be opened like a file, but a write to it fails with ENOSPC. The error therefore
// shows up only when buffered text is handed to the system, which the two rows bring about at
// different moments.
TEST_P(FullDisk, EndsTheRunWithStatusOne) {
    TempDir dir;
    GetParam().recording().save(dir.file("in.rec"));
    const DirSnapshot before = snapshot(dir.path());
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "/dev/full"}, dir.path());
    const std::string ending =
        "Resetting fseek\nError writing output file: No space left on device\n";
    // Stops the test on output shorter than the ending, because the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullDisk,
                         testing::Values(FullDiskCase{"AtTheFinalFlush", smallRecording},
                                         FullDiskCase{"WhileWritingSamples", largeRecording}),
                         [](const testing::TestParamInfo<FullDiskCase>& param) {
                             return param.param.name;
                         });

TEST(OutputFile, ThatCannotBeCreatedEndsTheRunAfterTheCountingPass) {
    TempDir dir;
    smallRecording().save(dir.file("in.rec"));
    // A directory cannot be opened for writing, which makes the open fail. The line "Resetting
    // fseek" in the expected ending shows that the counting pass was over by then.
    std::filesystem::create_directory(dir.file("out"));
    const DirSnapshot before = snapshot(dir.path());
    const RunResult result = runRec2txt({"-c", "1", "in.rec", "out"}, dir.path());
    const std::string ending = "Resetting fseek\nError opening output file for writing\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A FIFO can be read once from start to end, so the counting pass succeeds, but going back for the
// writing pass fails with ESPIPE.
TEST(Recording, ThatCannotBeRepositionedEndsTheRunWithStatusOne) {
    TempDir dir;
    const std::string fifo = dir.file("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const DirSnapshot before = snapshot(dir.path());
    const std::vector<std::uint8_t> bytes = largeRecording().contents();
    // Needs its own thread: opening a FIFO for writing blocks until a reader opens it, and a pipe
    // holds only a limited amount before write blocks.
    std::thread feeder([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        std::size_t done = 0;
        // A write to a pipe may take only part of the bytes, so the loop goes on from the count
        // already taken.
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        close(fd);
    });
    const RunResult result = runRec2txt({"-c", "1", "in.fifo", "out.txt"}, dir.path());
    // The thread uses bytes and fifo by reference, so it must end before they are destroyed.
    feeder.join();
    const std::string ending = "Resetting fseek\nCan't reposition input file: Illegal seek\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
