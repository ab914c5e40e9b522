// The number of threads of the writing pass changes nothing a run leaves:
// the console, the exit status and the sample text file are those of one
// thread, on recordings with gaps and damage, with and without a window,
// and when the output cannot be written. Each recording is long enough for
// several blocks to be in flight at once and for the output to be written
// out in more than one piece.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

constexpr std::uint32_t k10am = 36000000;
constexpr std::uint32_t kBlockMs = 60000;
constexpr std::size_t kSamplesPerChannel = 6000;  // a minute at 100 per second
constexpr std::uint32_t kBlocks = 40;

// Three channels at 100 per second, one-minute blocks of one- and two-byte
// samples. damage(writer, block) may write block n itself and return true.
using Damage = std::function<bool(RecordingWriter&, std::uint32_t)>;

RecordingWriter recording(const std::vector<std::uint32_t>& gapsBefore, const Damage& damage) {
    RecordingWriter writer;  // 3 channels, 100 per second
    std::vector<std::int16_t> samples(kSamplesPerChannel * 3);
    std::uint32_t tick = k10am;
    for (std::uint32_t block = 0; block < kBlocks; ++block) {
        for (const std::uint32_t gap : gapsBefore) {
            tick += gap == block ? 4500 : 0;
        }
        for (std::size_t k = 0; k < samples.size(); ++k) {
            samples[k] = static_cast<std::int16_t>((k * 37 + block * 11) % 2000) - 1000;
        }
        if (!damage || !damage(writer, block)) {
            writer.block(tick, samples);
        }
        tick += kBlockMs;
    }
    return writer;
}

bool badCheckIdAt(RecordingWriter& writer, std::uint32_t block, std::uint32_t at) {
    if (block != at) {
        return false;
    }
    RawBlock raw;
    raw.checkId = 0x1234;
    raw.payload.assign(100, 1);
    writer.raw(raw);
    return true;
}

bool tooSmallAt(RecordingWriter& writer, std::uint32_t block, std::uint32_t at) {
    if (block != at) {
        return false;
    }
    RawBlock raw;
    raw.blockTick = k10am + block * kBlockMs;
    raw.blockSize = 30;
    writer.raw(raw);
    return true;
}

struct ThreadCase {
    std::string name;
    std::function<void(const std::string& path)> save;
    std::vector<std::string> options;
    std::string output = "out.txt";
};

void PrintTo(const ThreadCase& c, std::ostream* os) {
    *os << c.name;
}

void saveWhole(const RecordingWriter& writer, const std::string& path) {
    writer.save(path);
}

// The file cut inside the payload of its last block.
void saveCut(const RecordingWriter& writer, const std::string& path) {
    writer.save(path, writer.contents().size() - 500);
}

const std::vector<std::uint32_t> kGaps{3, 17, 18, 33};

std::vector<ThreadCase> cases() {
    using std::placeholders::_1;
    using std::placeholders::_2;
    const RecordingWriter plain = recording({}, nullptr);
    const RecordingWriter gapped = recording(kGaps, nullptr);
    const RecordingWriter badId = recording(kGaps, std::bind(badCheckIdAt, _1, _2, 25));
    const RecordingWriter tooSmall = recording({}, std::bind(tooSmallAt, _1, _2, 12));
    auto whole = [](const RecordingWriter& w) { return [w](const auto& p) { saveWhole(w, p); }; };
    auto cut = [](const RecordingWriter& w) { return [w](const auto& p) { saveCut(w, p); }; };
    return {
        {"Contiguous", whole(plain), {"-c", "2"}},
        {"WithGaps", whole(gapped), {"-c", "3", "-h", "gaps"}},
        {"WindowAcrossGaps", whole(gapped), {"-c", "1", "-s", "10:02:30", "-e", "10:21:10.5"}},
        {"WindowStartingInAGap", whole(gapped), {"-c", "1", "-s", "10:18:01", "-e", "10:30:00"}},
        {"BadCheckIdInTheWindow", whole(badId), {"-c", "2", "-s", "10:10:00"}},
        {"BadCheckIdAfterTheWindow", whole(badId), {"-c", "2", "-e", "10:20:00"}},
        {"BlockTooSmall", whole(tooSmall), {"-c", "3"}},
        {"LastPayloadCut", cut(gapped), {"-c", "1"}},
        {"OutputFull", whole(gapped), {"-c", "2"}, "/dev/full"},
        {"OutputFullInAWindow", whole(badId), {"-c", "2", "-s", "10:05:00"}, "/dev/full"},
    };
}

struct Outcome {
    RunResult run;
    std::vector<std::uint8_t> output;
};

Outcome convert(const ThreadCase& c, const TempDir& dir, const std::string& threads) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.rec", c.output});
    Outcome outcome;
    outcome.run = runRec2txt(args, dir.path(), {"REC2TXT_THREADS=" + threads});
    const std::string written = dir.file(c.output);
    if (c.output[0] != '/' && std::filesystem::exists(written)) {
        outcome.output = readFile(written);
        std::filesystem::remove(written);
    }
    return outcome;
}

class ThreadCount : public testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadCount, ChangesNeitherConsoleNorStatusNorFile) {
    TempDir dir;
    GetParam().save(dir.file("in.rec"));
    const Outcome one = convert(GetParam(), dir, "1");
    ASSERT_FALSE(one.run.out.empty());
    for (const std::string threads : {"2", "3", "8", "16", ""}) {
        const Outcome many = convert(GetParam(), dir, threads);
        EXPECT_EQ(many.run.out, one.run.out) << threads << " threads";
        EXPECT_EQ(many.run.err, one.run.err) << threads << " threads";
        EXPECT_EQ(many.run.status, one.run.status) << threads << " threads";
        EXPECT_TRUE(many.output == one.output) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ThreadCount, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ThreadCase>& param) {
                             return param.param.name;
                         });

// Whatever REC2TXT_THREADS holds, the run is the same.
TEST(ThreadCount, OfAnyValueOfTheVariableGivesTheSameRun) {
    TempDir dir;
    recording(kGaps, nullptr).save(dir.file("in.rec"));
    const ThreadCase c{"", nullptr, {"-c", "1"}};
    const Outcome usual = convert(c, dir, "1");
    ASSERT_EQ(usual.run.status, 0) << usual.run.out;
    for (const std::string value : {"0", "-3", "4x", " 2", "99999999999999999999", "65"}) {
        const Outcome odd = convert(c, dir, value);
        EXPECT_EQ(odd.run.out, usual.run.out) << value;
        EXPECT_EQ(odd.run.status, 0) << value;
        EXPECT_TRUE(odd.output == usual.output) << value;
    }
}

// The threads a run starts (clone calls with CLONE_THREAD, as strace logs
// them) on the given processors, with REC2TXT_THREADS as given ("" for the
// default). A sanitizer's own threads count alike in every run.
std::ptrdiff_t threadsStarted(const TempDir& dir, const std::string& cpus,
                              const std::string& threads) {
    const std::string log = dir.file("clones.log");
    const RunResult run =
        runProgram({"/usr/bin/taskset", "-c", cpus, REC2TXT_STRACE, "-f", "-o", log, "-e",
                    "trace=clone,clone3", rec2txtBinary(), "-c", "2", "in.rec", "out.txt"},
                   dir.path(), {"REC2TXT_THREADS=" + threads, "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::ifstream lines(log);
    std::ptrdiff_t started = 0;
    for (std::string line; std::getline(lines, line);) {
        started += line.find("CLONE_THREAD") != std::string::npos ? 1 : 0;
    }
    return started;
}

// The processors this process may run on, as taskset lists them.
std::vector<int> usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus.push_back(static_cast<int>(cpu));
            }
        }
    }
    return cpus;
}

// By default the writing pass runs on one thread where the run may use two
// processors or fewer, and on a thread a processor where it may use more.
TEST(ThreadCount, ByDefaultIsOneOnTwoProcessorsAndMoreOnThree) {
    if (std::string(REC2TXT_STRACE).empty() || access("/usr/bin/taskset", X_OK) != 0) {
        GTEST_SKIP() << "strace or taskset is not installed";
    }
    const std::vector<int> cpus = usableCpus();
    if (cpus.size() < 2) {
        GTEST_SKIP() << "one processor only";
    }
    TempDir dir;
    recording(kGaps, nullptr).save(dir.file("in.rec"));
    const std::string two = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    const std::ptrdiff_t one = threadsStarted(dir, two, "1");
    EXPECT_EQ(threadsStarted(dir, two, ""), one);
    EXPECT_GT(threadsStarted(dir, two, "2"), one);
    if (cpus.size() >= 3) {
        EXPECT_GT(threadsStarted(dir, two + "," + std::to_string(cpus[2]), ""), one);
    }
}

// Drops the file's pages from the page cache, as after a copy from the
// recorder, once they are on the disk.
void dropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fdatasync(fd), 0);
    EXPECT_EQ(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    close(fd);
}

// A recording that is not in the page cache is read ahead of the blocks,
// which changes nothing either.
TEST(ColdRecording, ConvertsAsAWarmOneDoes) {
    TempDir dir;
    recording(kGaps, nullptr).save(dir.file("in.rec"));
    const ThreadCase c{"", nullptr, {"-c", "3", "-s", "10:01:00"}};
    const Outcome warm = convert(c, dir, "1");
    ASSERT_EQ(warm.run.status, 0) << warm.run.out;
    for (const std::string threads : {"1", "4"}) {
        dropFromCache(dir.file("in.rec"));
        const Outcome cold = convert(c, dir, threads);
        EXPECT_EQ(cold.run.out, warm.run.out) << threads;
        EXPECT_EQ(cold.run.status, 0) << threads;
        EXPECT_TRUE(cold.output == warm.output) << threads;
    }
}

}  // namespace
