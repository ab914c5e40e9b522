// A recording that changes between the counting and the writing pass, as
// when a recorder or a copy is still writing it, must not end with a sample
// text file whose header line lies and status 0. The output is a FIFO, so
// that the writing pass is held at its start while the test changes the
// recording.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

constexpr std::int32_t kBlocks = 150;
constexpr std::int32_t kPerChannel = 12000;
constexpr std::int32_t kChannels = 8;
// Far beyond what the run can have read ahead, with its bounded buffers,
// when it is held at the start of its output.
constexpr std::int32_t kChangedBlock = 101;  // counted from 1

HeaderFields eightChannelsAt200() {
    HeaderFields header;
    header.sampleRate = 200;
    header.samplesPerSecond = 1600;
    header.numChannels = kChannels;
    return header;
}

std::int16_t sampleOf(std::int32_t block, std::int32_t index, std::int32_t channel) {
    return static_cast<std::int16_t>((block * 7 + index * 3 + channel) % 200 - 100);
}

// Contiguous one-minute blocks from 00:00:01, with no gap between them.
void addBlocks(RecordingWriter& writer, std::int32_t from, std::int32_t to) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kPerChannel * kChannels));
    for (std::int32_t block = from; block < to; ++block) {
        for (std::int32_t i = 0; i < kPerChannel; ++i) {
            for (std::int32_t c = 0; c < kChannels; ++c) {
                samples[static_cast<std::size_t>(i * kChannels + c)] = sampleOf(block, i, c);
            }
        }
        writer.block(1000U + static_cast<std::uint32_t>(block) * 60000U, samples);
    }
}

std::int64_t blockSize() {
    return 24 + (1600 * 60 / 8 + 1) + kPerChannel * kChannels;
}

std::int64_t offsetOfBlock(std::int32_t number) {
    return 32036 + (number - 1) * blockSize();
}

// The sample text file of channel 1 with the count of the whole recording
// and the samples of the first `blocks` blocks.
std::string sampleText(std::uint64_t counted, std::int32_t blocks) {
    char header[80];
    std::snprintf(header, sizeof header, "%-10llu%-20s%-10s%-10s%-10s\r\n",
                  static_cast<unsigned long long>(counted), "(1f10.0)", "0.005", "0.", "1.000");
    std::string text = std::string("\r\n") + header;
    for (std::int32_t block = 0; block < blocks; ++block) {
        for (std::int32_t i = 0; i < kPerChannel; ++i) {
            text += std::to_string(sampleOf(block, i, 0)) + "\r\n";
        }
    }
    return text;
}

std::string readToEnd(int fd) {
    std::string text;
    char chunk[65536];
    for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

struct ChangeCase {
    std::string name;
    std::function<void(const std::string& recording)> change;
    std::string blockMessages;  // what the writing pass prints at the change
    std::int32_t blocksWritten;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangingRecording : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangingRecording, EndsWithStatusOneAndNamesBothCounts) {
    TempDir dir;
    const std::string recording = dir.file("in.rec");
    const std::string fifo = dir.file("out.fifo");
    RecordingWriter writer(eightChannelsAt200());
    addBlocks(writer, 0, kBlocks);
    writer.save(recording);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto run = std::async(std::launch::async, [&] {
        RunResult result = runRec2txt({"-c", "1", "in.rec", "out.fifo"}, dir.path());
        // Frees the reader below if the run ended without opening its output.
        const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (unblock >= 0) {
            close(unblock);
        }
        return result;
    });
    const int reader = open(fifo.c_str(), O_RDONLY);  // returns once the writing pass opened it
    ASSERT_GE(reader, 0);
    GetParam().change(recording);
    const std::string written = readToEnd(reader);
    close(reader);
    const RunResult result = run.get();

    const std::uint64_t counted = std::uint64_t{kBlocks} * kPerChannel;
    const std::uint64_t samplesWritten = std::uint64_t(GetParam().blocksWritten) * kPerChannel;
    const std::string expected =
        "User Selections\n   Channel: 1\n\nResetting fseek\n" + GetParam().blockMessages +
        "ERROR -- Recording changed during the run: " + std::to_string(counted) +
        " samples counted, " + std::to_string(samplesWritten) + " written\n";
    const std::size_t report = result.out.find("User Selections\n");
    ASSERT_NE(report, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(report), expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(written == sampleText(counted, GetParam().blocksWritten))
        << "the sample text file is not the samples up to the change";
}

void truncateTo(const std::string& path, std::int64_t size) {
    ASSERT_EQ(truncate(path.c_str(), size), 0);
}

void appendFiveBlocks(const std::string& path) {
    RecordingWriter more(eightChannelsAt200());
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

const std::string kBadBlock =
    "Error Reading Block in Block " + std::to_string(kChangedBlock) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingRecording,
    testing::Values(
        ChangeCase{"TruncatedAtABlock",
                   [](const std::string& p) { truncateTo(p, offsetOfBlock(kChangedBlock)); }, "",
                   kChangedBlock - 1},
        ChangeCase{"CutInsideABlock",
                   [](const std::string& p) {
                       truncateTo(p, offsetOfBlock(kChangedBlock) + blockSize() / 2);
                   },
                   "Block Read Error\n" + kBadBlock, kChangedBlock - 1},
        ChangeCase{"BlockZeroed", [](const std::string& p) { zeroBlock(p, kChangedBlock); },
                   "ERROR -- Bad Header Check ID\n" + kBadBlock, kChangedBlock - 1},
        ChangeCase{"BlocksAppended", appendFiveBlocks, "", kBlocks + 5}),
    [](const testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

}  // namespace
