// What rectool's memory follows: what the file holds, never what its
// header claims, and little for each finding. A header that claims the
// largest samples per second gives every block a flag array of 128 MiB; in
// front of a file of 37 KB no command comes near that, and under a limit
// on the address space each either runs as without it or ends with the
// message of a lack of memory and status 1, never by a signal. A finding in
// every block of a recording costs each command a few bytes a block, so
// that info and view stay far below 256 MB for any file below 100 MB, and
// export within its bound whatever the input. The sanitizers' own memory defeats
// both measures: release builds only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "rectool/support/rectool_run.h"
#include "support/hostile_recordings.h"
#include "support/peak_rss.h"
#include "support/recording_writer.h"

namespace {

const std::vector<std::vector<std::string>> kCommands = {
    {"info", "in.rec"},
    {"info", "--json", "--blocks", "in.rec"},
    {"view", "in.rec", "-o", "page.html"},
    {"export", "in.rec", "-o", "out.csv"},
    {"export", "--salvage", "in.rec", "-o", "out.csv"},
    {"export", "--format", "tsv", "--gaps", "split", "--salvage", "--output-pattern",
     "part{segment}.tsv", "in.rec"},
    {"export", "--format", "txt", "--channels", "1", "in.rec", "-o", "out.txt"},
};

// The bound export keeps on every input.
constexpr long kExportBoundKb = 64 * 1024;

MeasuredRun measuredRectool(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{RECTOOL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgramMeasured(argv, dir.path());
}

const HostileRecording& hostile(const std::string& name) {
    static const std::vector<HostileRecording> all = hostileRecordings();
    for (const HostileRecording& recording : all) {
        if (recording.name == name) {
            return recording;
        }
    }
    throw std::invalid_argument(name);
}

class HugeFlagArray : public testing::TestWithParam<std::string> {};

// Against an ordinary recording of a few blocks: what a command needs
// anyway, its libraries and buffers of a few megabytes.
TEST_P(HugeFlagArray, CostsNoMemoryBeyondWhatTheFileHolds) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    TempDir ordinary;
    writeFile(ordinary.file("in.rec"), hostile("empty-first-block").bytes);
    TempDir dir;
    writeFile(dir.file("in.rec"), hostile(GetParam()).bytes);
    for (const std::vector<std::string>& args : kCommands) {
        const MeasuredRun base = measuredRectool(ordinary, args);
        const MeasuredRun huge = measuredRectool(dir, args);
        EXPECT_EQ(huge.run.status, 2) << testing::PrintToString(args) << huge.run.err;
        EXPECT_GT(huge.peakRssKb, 0);
        EXPECT_LE(huge.peakRssKb, base.peakRssKb + 8192)
            << testing::PrintToString(args) << ": " << huge.peakRssKb << " KiB against "
            << base.peakRssKb;
        if (args.front() == "export") {
            EXPECT_LE(huge.peakRssKb, kExportBoundKb) << testing::PrintToString(args);
        }
    }
}

// bash's ulimit -v counts KiB of address space. At each limit a command
// either gives what it gives without one, or fails for lack of memory.
TEST_P(HugeFlagArray, UnderALimitOnTheAddressSpaceRunsOrLacksMemoryWithStatusOne) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    TempDir dir;
    writeFile(dir.file("in.rec"), hostile(GetParam()).bytes);
    const std::string lacking = "memory for the recording's buffers is lacking\n";
    for (const std::vector<std::string>& args : kCommands) {
        const RunResult free = runRectool(args, dir.path());
        for (const char* limit : {"150000", "200000", "270000"}) {
            std::vector<std::string> limited{
                "/bin/bash", "-c", std::string("ulimit -v ") + limit + " && exec \"$0\" \"$@\"",
                RECTOOL_BINARY};
            limited.insert(limited.end(), args.begin(), args.end());
            const RunResult result = runProgram(limited, dir.path());
            const std::string where = testing::PrintToString(args) + " under " + limit + " KiB";
            if (result.status == 1) {
                EXPECT_TRUE(result.err == "rectool: " + lacking ||
                            result.err == "rectool: in.rec: " + lacking)
                    << where << ": " << result.err;
            } else {
                EXPECT_EQ(result.status, free.status) << where << ": " << result.err;
                EXPECT_EQ(result.err, free.err) << where;
            }
            EXPECT_EQ(readFile(dir.file("in.rec")), hostile(GetParam()).bytes) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, HugeFlagArray,
                         testing::Values("huge-flags-no-check-id", "huge-flags-false-candidates",
                                         "huge-flags-cut-block"),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Blocks of one sample, 33 bytes each, the smallest a header allows, and
// each a finding of every kind: a gap before it, a status and an alarm of
// its own, a date a day off, a midnight crossed now and then.
void saveFindingInEveryBlock(const std::string& path, std::uint32_t blocks) {
    HeaderFields header;
    header.numChannels = 1;
    header.sampleRate = 1;
    header.samplesPerSecond = 1;
    RecordingWriter writer(header);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fseek(out, 32036, SEEK_SET), 0);
    constexpr std::uint64_t kStart = 1764547200000 + 36000000;  // 2025-12-01T10:00:00Z
    for (std::uint32_t k = 0; k < blocks; ++k) {
        const std::uint64_t ms = kStart + std::uint64_t{k} * 7000;
        BlockFields fields;
        fields.blockTick = static_cast<std::uint32_t>(ms % 86400000);
        fields.blockDate = static_cast<std::uint32_t>(ms / 1000) + (k % 2) * 86400;
        fields.statusFlags = static_cast<std::uint16_t>(k % 3);
        fields.alarms[0] = static_cast<std::uint8_t>(k % 2);
        const std::int16_t sample = static_cast<std::int16_t>(k % 200 - 100);
        writer.block(fields, std::span(&sample, 1));
        if (k % 4096 == 4095) {
            writer.moveBlocksTo(out);
        }
    }
    writer.moveBlocksTo(out);
    const std::vector<std::uint8_t> headerBytes = writer.headerBytes();
    ASSERT_EQ(std::fseek(out, 0, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(headerBytes.data(), 1, headerBytes.size(), out), headerBytes.size());
    ASSERT_EQ(std::fclose(out), 0);
}

// 25000 and 250000 such blocks: each of the 225000 more may cost a
// command at most 64 bytes, which keeps info below 256 MB for the 3.2
// million blocks of a file of 100 MB.
TEST(FindingInEveryBlock, CostsAFewBytesABlock) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    TempDir few;
    TempDir many;
    saveFindingInEveryBlock(few.file("in.rec"), 25000);
    saveFindingInEveryBlock(many.file("in.rec"), 250000);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "--threads", "1", "in.rec"},
          {"info", "--json", "--threads", "1", "in.rec"},
          {"info", "--blocks", "--threads", "4", "in.rec"},
          {"info", "--json", "--blocks", "--no-samples", "in.rec"},
          {"view", "in.rec", "-o", "page.html"},
          {"export", "--time", "seconds", "--threads", "2", "in.rec", "-o", "out.csv"}}) {
        const MeasuredRun small = measuredRectool(few, args);
        const MeasuredRun large = measuredRectool(many, args);
        EXPECT_EQ(large.run.status, 0)
            << testing::PrintToString(args) << large.run.err.substr(0, 500);
        EXPECT_GT(small.peakRssKb, 0);
        EXPECT_LE(large.peakRssKb, small.peakRssKb + 225000L * 64 / 1024)
            << testing::PrintToString(args) << ": " << large.peakRssKb << " KiB against "
            << small.peakRssKb;
        if (args.front() == "export") {
            EXPECT_LE(large.peakRssKb, kExportBoundKb);
        }
    }
}

}  // namespace

namespace {

// Twelve minutes of 8 channels at 1000 per second: enough blocks to fill
// every thread's buffers, and the packers' and writers' besides.
void saveEightChannelsAtAThousand(const std::string& path) {
    HeaderFields header;
    header.sampleRate = 1000;
    header.samplesPerSecond = 8000;
    header.numChannels = 8;
    RecordingWriter writer(header);
    std::vector<std::int16_t> samples(12000 * 8);
    std::uint32_t noise = 1;
    for (std::uint32_t b = 0; b < 60; ++b) {
        for (std::int16_t& sample : samples) {
            noise = noise * 1664525U + 1013904223U;
            sample = static_cast<std::int16_t>(static_cast<std::int32_t>(noise >> 20) - 2048);
        }
        BlockFields fields;
        fields.blockTick = 36000000 + b * 12000;
        fields.blockDate = 1764583200 + b * 12;
        writer.block(fields, samples);
    }
    writer.save(path);
}

// The export's bound holds at any --threads and record length: the
// packers' chunks and the writers' buffers are counted in it.
TEST(ExportMemory, StaysWithinItsBoundAtEveryThreadCountAndRecordLength) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    TempDir dir;
    saveEightChannelsAtAThousand(dir.file("in.rec"));
    std::vector<std::vector<std::string>> exports{{"--format", "sac"}, {"-o", "out.csv"}};
#ifdef REC2TXT_HAVE_MSEED
    for (const char* length : {"256", "4096", "65536"}) {
        exports.push_back({"--format", "mseed", "--record-length", length, "-o", "out.mseed"});
    }
#endif
    for (const char* threads : {"1", "8", "64"}) {
        for (std::vector<std::string> args : exports) {
            args.insert(args.begin(), {"export", "--threads", threads});
            args.emplace_back("in.rec");
            const MeasuredRun run = measuredRectool(dir, args);
            EXPECT_EQ(run.run.status, 0) << testing::PrintToString(args) << run.run.err;
            EXPECT_GT(run.peakRssKb, 0);
            EXPECT_LE(run.peakRssKb, kExportBoundKb)
                << testing::PrintToString(args) << ": " << run.peakRssKb << " KiB";
        }
    }
}

}  // namespace
