// Memory stays bounded: the converter keeps no sample beyond the block it
// came from and writes the sample text file front to back, so its peak
// resident set is the same for a recording of 20 minutes and one of 200,
// and for a window of 20 minutes and one of the whole 200. (Each run writes
// more than the 1 MB the output is gathered in, so that buffer is full in
// all of them.) At every number of threads it stays within 8 MiB.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/peak_rss.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// Minutes of channels at 200 samples per second each, every sample two
// bytes wide: a block of one channel is 12000 samples, 24 KB of payload and
// 96 KB of text; one of 8 channels, the largest blocks of the usual
// recorders, 204 KB.
void saveMinutes(const std::string& path, std::uint32_t minutes, std::int32_t channels = 1) {
    HeaderFields header;
    header.numChannels = channels;
    header.sampleRate = 200;
    header.samplesPerSecond = 200 * channels;
    RecordingWriter writer(header);
    std::vector<std::int16_t> samples(12000 * static_cast<std::size_t>(channels));
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k] = static_cast<std::int16_t>(k % 2 == 0 ? -12345 : 23456);
    }
    for (std::uint32_t minute = 0; minute < minutes; ++minute) {
        writer.block(36000000 + minute * 60000, samples);
    }
    writer.save(path);
}

// One thread unless env says otherwise: with many threads the figure varies
// from run to run by more than kSlackKb (stacks touched or not, the
// kernel's per-CPU counting of resident pages), on a busy machine by up to
// a megabyte.
long peakRssKb(const TempDir& dir, const std::vector<std::string>& options,
               const std::vector<std::string>& env = {"REC2TXT_THREADS=1"}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.rec", "out.txt"});
    const MeasuredRun measured = runRec2txtMeasured(args, dir.path(), env);
    EXPECT_EQ(measured.run.status, 0) << measured.run.out << measured.run.err;
    EXPECT_GT(measured.peakRssKb, 0);
    return measured.peakRssKb;
}

// What the stream buffers and the allocator may settle differently from one
// run to the next: far below the 4 MB that keeping the long run's samples
// would add, let alone its 19 MB of text.
constexpr long kSlackKb = 512;

TEST(Memory, DoesNotGrowWithTheLengthOfTheRecordingOrOfTheWindow) {
#ifdef REC2TXT_THREAD_SANITIZED
    GTEST_SKIP() << "ThreadSanitizer's shadow memory grows with every byte the program touches";
#endif
    TempDir shortDir;
    TempDir longDir;
    saveMinutes(shortDir.file("in.rec"), 20);  // 240000 samples, 1.9 MB of text
    saveMinutes(longDir.file("in.rec"), 200);  // 2.4 million samples, 19 MB of text
    const long shortRun = peakRssKb(shortDir, {"-c", "1"});
    const long longRun = peakRssKb(longDir, {"-c", "1"});
    const long shortWindow =
        peakRssKb(longDir, {"-c", "1", "-s", "11:00:00", "-e", "11:19:59.995"});
    EXPECT_LE(longRun, shortRun + kSlackKb);
    EXPECT_LE(longRun, shortWindow + kSlackKb);
}

// The writing pass keeps a few blocks in flight, whatever the number of
// threads; the sanitizers' own memory would hide the figure.
TEST(Memory, StaysWithin8MiBAtAnyThreadCountUpTo16) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    constexpr long kMostKb = 8192;
    TempDir dir;
    saveMinutes(dir.file("in.rec"), 40, 8);
    for (const std::string threads : {"", "1", "2", "4", "8", "12", "16"}) {
        EXPECT_LE(peakRssKb(dir, {"-c", "5"}, {"REC2TXT_THREADS=" + threads}), kMostKb)
            << "REC2TXT_THREADS=" << threads;
    }
}

// A million blocks of one sample each: the counting pass lists only so
// many of them for the writing pass, whatever the number of blocks, and the
// writing pass keeps a few in flight.
TEST(Memory, StaysWithin8MiBOnAMillionOneSampleBlocks) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers' memory is not the program's";
#endif
    constexpr long kMostKb = 8192;
    constexpr std::uint32_t kBlocks = 1000000;
    TempDir dir;
    HeaderFields header;  // one channel at one sample a second: 34-byte blocks
    header.numChannels = 1;
    header.sampleRate = 1;
    header.samplesPerSecond = 1;
    RecordingWriter writer(header);
    for (std::uint32_t block = 0; block < kBlocks; ++block) {
        const std::int16_t sample = static_cast<std::int16_t>(block % 1000 * 61 - 30000);
        writer.block(block * 1000, {sample});
    }
    writer.save(dir.file("in.rec"));
    for (const std::string threads : {"1", ""}) {
        EXPECT_LE(peakRssKb(dir, {"-c", "1"}, {"REC2TXT_THREADS=" + threads}), kMostKb)
            << "REC2TXT_THREADS=" << threads;
    }
}

}  // namespace

namespace {

// bash's ulimit -v counts KiB of address space. Under each limit from 6 to
// 64 MiB, at any number of threads, a run writes what it writes without
// one, on fewer threads or in a smaller buffer, or ends as a failed
// allocation of its buffers does: "Error allocating memory" and status 1.
// Never a signal.
TEST(Memory, UnderALimitOnTheAddressSpaceRunsOrFailsAsAnAllocationDoes) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    TempDir dir;
    saveMinutes(dir.file("in.rec"), 6, 8);
    const RunResult free = runRec2txt({"-c", "3", "in.rec", "free.txt"}, dir.path());
    ASSERT_EQ(free.status, 0) << free.out;
    const std::vector<std::uint8_t> written = readFile(dir.file("free.txt"));
    for (int limitMb = 6; limitMb <= 64; limitMb += limitMb < 16 ? 1 : 8) {
        for (const char* threads : {"1", "3", "16"}) {
            const std::string where = std::to_string(limitMb) + " MiB, " + threads + " threads";
            const RunResult limited = runProgram(
                {"/bin/bash", "-c",
                 "ulimit -v " + std::to_string(limitMb * 1024) + " && exec \"$0\" \"$@\"",
                 rec2txtBinary(), "-c", "3", "in.rec", "out.txt"},
                dir.path(), {std::string("REC2TXT_THREADS=") + threads});
            if (limited.status == 1) {
                const std::string last = "Error allocating memory\n";
                EXPECT_EQ(limited.out.substr(limited.out.size() -
                                             std::min(limited.out.size(), last.size())),
                          last)
                    << where << ": " << limited.out << limited.err;
                continue;
            }
            EXPECT_EQ(limited.status, 0) << where << ": " << limited.out << limited.err;
            EXPECT_EQ(limited.out, free.out) << where;
            EXPECT_EQ(readFile(dir.file("out.txt")), written) << where;
        }
    }
}

}  // namespace
