// How rectool meets the world around it: a limit on the size of the files
// it writes, standard streams closed when it starts, a full disk, a reader
// of its output that has left, and a thread count far beyond reason. None
// of these may end a run by a signal, put a message into an output, print
// a message twice or start more threads than the tools' bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

// 2 channels, 240000 samples each in 400 blocks of a minute: 10 MB of csv
// and 1.4 MB of txt, more than an output buffer of 1 MiB; gapless, so that
// an export prints nothing but its failures.
void saveLong(const TempDir& dir) {
    Series().blocks(400, 600).save(dir.file("in.rec"));
}

std::string bytesOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// A command and the file it writes: OUT in its arguments, or its standard
// output sent there.
struct OutputCase {
    std::string name;
    std::vector<std::string> args;
    std::string output;
    bool toStandardOutput = false;

    // The arguments with the output's path in place of OUT.
    std::vector<std::string> argsFor(const std::string& path) const {
        std::vector<std::string> all = args;
        std::replace(all.begin(), all.end(), std::string("OUT"), path);
        return all;
    }
    // What the message of a failed write begins with, after "rectool: ".
    std::string writeMessage(const std::string& path) const {
        if (args.front() == "info") {
            return "cannot write the report";
        }
        return (toStandardOutput ? std::string("-") : path) + ": cannot be written";
    }
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

const OutputCase kOutputs[] = {
    {"Info", {"info", "--blocks", "in.rec"}, "report.txt", true},
    {"InfoJson", {"info", "--json", "--blocks", "in.rec"}, "report.json", true},
    {"View", {"view", "in.rec", "-o", "OUT"}, "page.html"},
    {"Csv", {"export", "in.rec", "-o", "OUT"}, "out.csv"},
    {"CsvToStandardOutput", {"export", "in.rec"}, "out.csv", true},
    {"Tsv", {"export", "--format", "tsv", "in.rec", "-o", "OUT"}, "out.tsv"},
    {"TsvByPattern", {"export", "--format", "tsv", "--output-pattern", "OUT", "in.rec"}, "out.tsv"},
    {"Txt", {"export", "--format", "txt", "--channels", "1", "in.rec", "-o", "OUT"}, "out.txt"},
    {"TxtToStandardOutput",
     {"export", "--format", "txt", "--channels", "2", "in.rec", "-o", "-"},
     "out.txt",
     true},
    {"ViewToStandardOutput", {"view", "in.rec", "-o", "-"}, "page.html", true},
};

std::vector<OutputCase> casesWhere(bool toStandardOutput) {
    std::vector<OutputCase> chosen;
    for (const OutputCase& c : kOutputs) {
        if (c.toStandardOutput == toStandardOutput) {
            chosen.push_back(c);
        }
    }
    return chosen;
}

// The command line as a shell gives it, with its standard output sent to
// path when it writes there.
std::string shellCommand(const OutputCase& c, const std::string& path) {
    std::string command = "exec \"$RECTOOL\"";
    for (const std::string& arg : c.argsFor(path)) {
        command += " '" + arg + "'";
    }
    return c.toStandardOutput ? command + " > " + path : command;
}

RunResult runShell(const TempDir& dir, const std::string& command) {
    return runProgram({"/bin/bash", "-c", command}, dir.path(),
                      {std::string("RECTOOL=") + RECTOOL_BINARY});
}

std::vector<std::string> rectoolArgs(const OutputCase& c, const std::string& path) {
    std::vector<std::string> all{RECTOOL_BINARY};
    const std::vector<std::string> args = c.argsFor(path);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

class Outputs : public testing::TestWithParam<OutputCase> {};

// bash's ulimit -f counts blocks of 1024 bytes: the write past the first
// 10240 bytes fails with the system's reason, once. A file the run
// created, which could not be completed, is removed; standard output holds
// the first 10240 bytes that a run without the limit writes.
TEST_P(Outputs, AFileSizeLimitIsAWriteFailureThatRemovesTheFileItMade) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers write files of their own";
#endif
    const OutputCase& c = GetParam();
    TempDir dir;
    saveLong(dir);
    const RunResult free = runShell(dir, shellCommand(c, c.output));
    ASSERT_EQ(free.status, 0) << free.err;
    const std::string whole = bytesOf(dir.file(c.output));
    ASSERT_GT(whole.size(), 10240U);
    fs::remove(dir.file(c.output));

    const RunResult limited = runShell(dir, "ulimit -f 10 && " + shellCommand(c, c.output));
    EXPECT_EQ(limited.status, 1);
    const std::string failure = "rectool: " + c.writeMessage(c.output) + ": File too large\n";
    if (c.toStandardOutput) {
        EXPECT_EQ(limited.err, failure);
        EXPECT_TRUE(bytesOf(dir.file(c.output)) == whole.substr(0, 10240))
            << "the file is not the first 10240 bytes";
    } else {
        EXPECT_EQ(limited.err,
                  failure + "rectool: " + c.output + ": removed, as it could not be completed\n");
        EXPECT_FALSE(fs::exists(dir.file(c.output)));
    }
}

// On /dev/full every write fails: one message, status 1.
TEST_P(Outputs, AFullDiskGivesOneMessageAndStatusOne) {
    const OutputCase& c = GetParam();
    TempDir dir;
    saveLong(dir);
    const RunResult result = runShell(dir, shellCommand(c, "/dev/full"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "rectool: " + c.writeMessage("/dev/full") + ": No space left on device\n");
}

class StandardOutputs : public testing::TestWithParam<OutputCase> {};

// A reader that has left asked for no more: status 1 and no message.
TEST_P(StandardOutputs, AClosedPipeEndsTheRunQuietlyWithStatusOne) {
    const OutputCase& c = GetParam();
    TempDir dir;
    saveLong(dir);
    Streams streams;
    streams.outputGone = true;
    const RunResult result = runProgramWith(rectoolArgs(c, c.output), dir.path(), streams);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
}

// Descriptors 0 to 2 closed at the start are opened on the null device:
// the recording and the outputs never take their numbers, and a message
// never lands in an output. The outputs are those of a run with every
// stream open.
class FileOutputs : public testing::TestWithParam<OutputCase> {};

TEST_P(FileOutputs, ClosedStandardStreamsNeverLetAMessageIntoAnOutput) {
    const OutputCase& c = GetParam();
    TempDir dir;
    // Gaps, so that an export has messages for standard error.
    Series().blocks(3, 200).shift(10000).blocks(3, 200).save(dir.file("in.rec"));
    const std::vector<std::uint8_t> recording = readFile(dir.file("in.rec"));
    const std::vector<std::string> args = rectoolArgs(c, c.output);
    const RunResult withStreams = runProgram(args, dir.path());
    ASSERT_EQ(withStreams.status, 0) << withStreams.err;
    const std::string reference = bytesOf(dir.file(c.output));
    fs::remove(dir.file(c.output));
    for (const Streams& streams :
         {Streams{false, true, true, false}, Streams{true, true, true, false},
          Streams{true, false, true, false}}) {
        const RunResult result = runProgramWith(args, dir.path(), streams);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(bytesOf(dir.file(c.output)) == reference)
            << "the output differs from that of a run with every stream open";
        EXPECT_EQ(readFile(dir.file("in.rec")), recording);
        fs::remove(dir.file(c.output));
    }
}

std::string caseName(const testing::TestParamInfo<OutputCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Commands, Outputs, testing::ValuesIn(kOutputs), caseName);
INSTANTIATE_TEST_SUITE_P(Commands, StandardOutputs, testing::ValuesIn(casesWhere(true)), caseName);
INSTANTIATE_TEST_SUITE_P(Commands, FileOutputs, testing::ValuesIn(casesWhere(false)), caseName);

// A thread that a sanitizer's runtime starts of its own.
#ifdef REC2TXT_SANITIZED
constexpr std::size_t kRuntimeThreads = 1;
#else
constexpr std::size_t kRuntimeThreads = 0;
#endif

// --threads is held to the tools' bound of 64 threads, as REC2TXT_THREADS
// is: the workers and the consumer, whatever was asked for.
TEST(Threads, AreNeverMoreThanTheBound) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    Series().blocks(200, 20).save(dir.file("in.rec"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "--threads", "4294967295", "in.rec"},
          {"export", "--threads", "4294967295", "in.rec", "-o", "out.csv"}}) {
        std::vector<std::string> traced{REC2TXT_STRACE, "-f",          "-o",
                                        "trace.log",    "-e",          "trace=clone,clone3",
                                        "-e",           "signal=none", RECTOOL_BINARY};
        traced.insert(traced.end(), args.begin(), args.end());
        const RunResult result = runProgram(traced, dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(result.status, 0) << result.err;
        std::size_t started = 0;
        for (const std::string& line : linesOf(readText(dir.file("trace.log")))) {
            if (line.find("clone") != std::string::npos &&
                line.find("resumed>") == std::string::npos) {
                ++started;
            }
        }
        EXPECT_GE(started, 2U) << testing::PrintToString(args);
        EXPECT_LE(started, 64U + 1U + kRuntimeThreads) << testing::PrintToString(args);
    }
}

}  // namespace

namespace {

// A SAC file whose write failed would keep a header of 0 samples over the
// samples it holds, and a miniSEED file would end inside a record: each
// is removed, and the message names it.
TEST(FieldOutputs, ThatCouldNotBeCompletedAreRemoved) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers write files of their own";
#endif
    TempDir dir;
    saveLong(dir);
    std::vector<std::pair<std::string, std::string>> cases{
        {"--format sac --channels 2 --output-pattern ch2.{segment}.sac", "ch2.1.sac"}};
#ifdef REC2TXT_HAVE_MSEED
    cases.emplace_back("--format mseed --encoding int32 -o out.mseed", "out.mseed");
#endif
    for (const auto& [options, output] : cases) {
        const RunResult limited =
            runShell(dir, "ulimit -f 10 && exec \"$RECTOOL\" export " + options + " in.rec");
        EXPECT_EQ(limited.status, 1) << options;
        EXPECT_EQ(limited.err, "rectool: " + output + ": cannot be written: File too large\n" +
                                   "rectool: " + output +
                                   ": removed, as it could not be completed\n")
            << options;
        EXPECT_FALSE(fs::exists(dir.file(output))) << options;
    }
}

}  // namespace
