// A recording that changes between the two passes of a txt export, as when
// a recorder or a copy is still writing it, ends the export with status 1
// and both counts on standard error, never with a header line that lies
// and status 0. The output is a FIFO that the test does not read until the
// export has filled it: the export is then held in a write, well before
// the block that the test changes, and reads on once the test drains it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "rectool/support/rectool_run.h"
#include "support/recording_writer.h"

namespace {

constexpr std::int32_t kBlocks = 30;
constexpr std::int32_t kPerBlock = 12000;  // a minute at 200 per second
// Its text, 8 bytes a line, is 96 KB a block: the export's buffer of 1 MiB
// fills at the eleventh block and its first write then waits for the
// reader, while the walk is at most a few blocks further on.
constexpr std::int32_t kChangedBlock = 21;  // counted from 1

HeaderFields oneChannelAt200() {
    HeaderFields header;
    header.numChannels = 1;
    header.sampleRate = 200;
    header.samplesPerSecond = 200;
    return header;
}

void addBlocks(RecordingWriter& writer, std::int32_t from, std::int32_t to) {
    std::vector<std::int16_t> samples(kPerBlock);
    for (std::int32_t block = from; block < to; ++block) {
        for (std::int32_t i = 0; i < kPerBlock; ++i) {
            samples[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(-10000 - (block * 7 + i) % 20000);
        }
        writer.block(36000000U + static_cast<std::uint32_t>(block) * 60000U, samples);
    }
}

std::int64_t blockSize() {
    return 24 + (200 * 60 / 8 + 1) + 2 * kPerBlock;
}

std::int64_t offsetOfBlock(std::int32_t number) {
    return 32036 + (number - 1) * blockSize();
}

void truncateTo(const std::string& path, std::int64_t size) {
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

void appendFiveBlocks(const std::string& path) {
    RecordingWriter more(oneChannelAt200());
    addBlocks(more, kBlocks, kBlocks + 5);
    const std::vector<std::uint8_t> bytes = more.contents();
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data() + 32036, 1, bytes.size() - 32036, file);
    ASSERT_EQ(std::fclose(file), 0);
}

void zeroBlock(const std::string& path, std::int32_t number) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<char> zeros(static_cast<std::size_t>(blockSize()), 0);
    ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), offsetOfBlock(number)),
              static_cast<ssize_t>(zeros.size()));
    close(fd);
}

std::string readToEnd(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// Waits until the pipe holds as much as it can: the writer is held.
bool waitUntilFull(int fd) {
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int held = 0;
    while (ioctl(fd, FIONREAD, &held) == 0 && held < capacity) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return held >= capacity;
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct ChangeCase {
    std::string name;
    std::function<void(const std::string& recording)> change;
    std::int32_t blocksWritten;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangingRecording
    : public testing::TestWithParam<std::tuple<ChangeCase, const char* /*threads*/>> {};

TEST_P(ChangingRecording, EndsTheTxtExportWithStatusOneAndBothCounts) {
    const ChangeCase& change = std::get<0>(GetParam());
    const char* const threads = std::get<1>(GetParam());
    TempDir dir;
    const std::string recording = dir.file("in.rec");
    RecordingWriter writer(oneChannelAt200());
    addBlocks(writer, 0, kBlocks);
    writer.save(recording);
    // What the export writes of the recording as it was.
    const RunResult plain =
        runRectool({"export", "--format", "txt", "in.rec", "-o", "whole.txt"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::uint8_t> wholeBytes = readFile(dir.file("whole.txt"));
    const std::string whole(wholeBytes.begin(), wholeBytes.end());
    ASSERT_EQ(mkfifo(dir.file("out.fifo").c_str(), 0600), 0);

    auto run = std::async(std::launch::async, [&] {
        RunResult result = runRectool(
            {"export", "--format", "txt", "--threads", threads, "in.rec", "-o", "out.fifo"},
            dir.path());
        // Frees the reader below if the run ended without opening its output.
        const int unblock = open(dir.file("out.fifo").c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) {
            close(unblock);
        }
        return result;
    });
    const int reader = open(dir.file("out.fifo").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    const bool held = waitUntilFull(reader);
    if (held) {
        change.change(recording);
    }
    const std::string written = readToEnd(reader);
    close(reader);
    const RunResult result = run.get();
    ASSERT_TRUE(held) << "the export never filled the pipe: " << result.err;

    const std::uint64_t counted = std::uint64_t{kBlocks} * kPerBlock;
    const std::uint64_t samples = std::uint64_t(change.blocksWritten) * kPerBlock;
    EXPECT_EQ(result.err, "rectool: in.rec: the recording changed during the export: " +
                              std::to_string(counted) + " samples counted, " +
                              std::to_string(samples) + " written\n");
    EXPECT_EQ(result.status, 1);
    // The file: the header line of the count, then the samples as far as
    // they were read, each as the recording held it.
    EXPECT_EQ(lineCount(written), 2 + samples);
    const std::size_t common = std::min(written.size(), whole.size());
    EXPECT_TRUE(written.compare(0, common, whole, 0, common) == 0)
        << "the file is not the samples up to the change";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingRecording,
    testing::Combine(
        testing::Values(
            ChangeCase{"TruncatedAtABlock",
                       [](const std::string& p) { truncateTo(p, offsetOfBlock(kChangedBlock)); },
                       kChangedBlock - 1},
            ChangeCase{"CutInsideABlock",
                       [](const std::string& p) {
                           truncateTo(p, offsetOfBlock(kChangedBlock) + blockSize() / 2);
                       },
                       kChangedBlock - 1},
            ChangeCase{"BlockZeroed", [](const std::string& p) { zeroBlock(p, kChangedBlock); },
                       kChangedBlock - 1},
            ChangeCase{"BlocksAppended", appendFiveBlocks, kBlocks + 5}),
        testing::Values("1", "4")),
    [](const testing::TestParamInfo<std::tuple<ChangeCase, const char*>>& param) {
        return std::get<0>(param.param).name + "_threads" + std::get<1>(param.param);
    });

}  // namespace
