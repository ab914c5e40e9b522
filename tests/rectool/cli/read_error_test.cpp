// Every read of the recording, in every command, either succeeds or ends
// the run with status 1 and the system's reason: never taken for the end
// of the data, for damage, for a window on 1970 or for a page with fewer
// samples. strace fails the chosen read with EIO, each read of a run in
// turn: a counting run finds the reads of the recording, and each run after
// it fails one of them, which strace must log as injected. The runs are
// kept on one thread (one CPU, or --threads 1) so that the reads come in
// one order, but for one case of worker threads reading the payloads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

const char* const kTaskset = "/usr/bin/taskset";

struct Traced {
    RunResult result;
    std::string log;
};

// Runs rectool with args under strace, on one CPU, with standard input
// from `input` (a file, or through a pipe when piped).
Traced runTraced(const TempDir& dir, const std::vector<std::string>& strace,
                 const std::vector<std::string>& args, bool piped) {
    std::string command = piped ? "cat in.rec | exec" : "exec";
    command += " \"$STRACE\" -f -s 0 -o trace.log";
    for (const std::string& option : strace) {
        command += " '" + option + "'";
    }
    command += std::string(" ") + kTaskset + " -c 0 \"$RECTOOL\"";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    // LeakSanitizer cannot work in a traced process.
    Traced traced{
        runProgram({"/bin/bash", "-c", command}, dir.path(),
                   {std::string("STRACE=") + REC2TXT_STRACE,
                    std::string("RECTOOL=") + RECTOOL_BINARY, "ASAN_OPTIONS=detect_leaks=0"}),
        readText(dir.file("trace.log"))};
    fs::remove(dir.file("trace.log"));
    // strace's own words on a path it resolved.
    std::string err;
    for (const std::string& line : linesOf(traced.result.err)) {
        if (line.rfind("strace: ", 0) != 0 &&
            line.rfind(std::string(REC2TXT_STRACE) + ": ", 0) != 0) {
            err += line + "\n";
        }
    }
    traced.result.err = err;
    return traced;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// The reads of the recording in a counting log, in the order the thread
// made them: the calls strace's path filter kept, or, for a pipe, the
// read() calls on the descriptor duplicated from standard input, as the
// positions among all read() calls that strace counts for when=.
struct Reads {
    std::string syscall;
    std::vector<int> when;
};

Reads readsOf(const std::string& log, bool piped) {
    static const std::regex call(R"(^\d+ +(read|pread64)\((\d+),.*\) += +(-?\d+))");
    static const std::regex dup(R"(^\d+ +fcntl\(0, F_DUPFD_CLOEXEC, 3\) += +(\d+))");
    Reads reads{piped ? "read" : "pread64", {}};
    std::optional<std::string> pipeFd;
    int counted = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, dup)) {
            pipeFd = m[1];
        } else if (std::regex_search(line, m, call) && m[1] == reads.syscall) {
            ++counted;
            if (!piped || (pipeFd && m[2] == *pipeFd)) {
                reads.when.push_back(counted);
            }
        }
    }
    return reads;
}

struct ReadCase {
    std::string name;
    std::vector<std::string> args;
    bool piped = false;
    std::string output;  // the file the run writes, if any
    std::string message;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kFailed = "a read of the file failed: Input/output error\n";

const ReadCase kCases[] = {
    {"Info", {"info", "in.rec"}, false, "", "rectool: in.rec: " + kFailed},
    {"InfoJsonFromAPipe", {"info", "--json", "-"}, true, "", "rectool: -: " + kFailed},
    {"InfoWithoutSamples",
     {"info", "--no-samples", "--blocks", "in.rec"},
     false,
     "",
     "rectool: in.rec: " + kFailed},
    {"View",
     {"view", "in.rec", "-o", "page.html"},
     false,
     "page.html",
     "rectool: in.rec: " + kFailed},
    {"ViewOfAPipe", {"view", "-", "-o", "page.html"}, true, "page.html", "rectool: -: " + kFailed},
    {"Csv", {"export", "in.rec", "-o", "out.csv"}, false, "out.csv", "rectool: in.rec: " + kFailed},
    {"WindowOnTheFirstDay",
     {"export", "--start", "10:00:05", "in.rec", "-o", "out.csv"},
     false,
     "out.csv",
     "rectool: in.rec: " + kFailed},
    {"TableWithoutTimes",
     {"export", "--time", "none", "--format", "tsv", "in.rec", "-o", "out.tsv"},
     false,
     "out.tsv",
     "rectool: in.rec: " + kFailed},
    {"SplitOutputs",
     {"export", "--gaps", "split", "--salvage", "--output-pattern", "s{segment}.csv", "in.rec"},
     false,
     "s1.csv",
     "rectool: in.rec: " + kFailed},
    {"CsvFromAPipe",
     {"export", "--salvage", "-", "-o", "out.csv"},
     true,
     "out.csv",
     "rectool: -: " + kFailed},
    {"Txt",
     {"export", "--format", "txt", "--channels", "2", "--start", "10:00:01", "in.rec", "-o",
      "out.txt"},
     false,
     "out.txt",
     "rectool: in.rec: " + kFailed},
};

class FailedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(FailedRead, EndsTheRunWithStatusOneAndTheSystemsReasonAtEveryRead) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    if (!fs::exists(kTaskset)) {
        GTEST_SKIP() << kTaskset << " is not installed";
    }
    const ReadCase& c = GetParam();
    TempDir dir;
    Series().blocks(6, 20).save(dir.file("in.rec"));
    const std::vector<std::uint8_t> recording = readFile(dir.file("in.rec"));
    const RunResult probe = runProgram({REC2TXT_STRACE, "-o", "/dev/null", "true"}, dir.path());
    if (probe.status != 0) {
        GTEST_SKIP() << "strace cannot trace here: " << probe.err;
    }

    const std::vector<std::string> filter =
        c.piped ? std::vector<std::string>{"-e", "trace=read,fcntl"}
                : std::vector<std::string>{"-P", "in.rec", "-e", "trace=read,pread64"};
    const Traced counted = runTraced(dir, filter, c.args, c.piped);
    ASSERT_EQ(counted.result.status, 0) << counted.result.err;
    ASSERT_EQ(counted.result.err, "");
    const Reads reads = readsOf(counted.log, c.piped);
    ASSERT_GE(reads.when.size(), 6U) << counted.log;

    for (const int when : reads.when) {
        SCOPED_TRACE(reads.syscall + " " + std::to_string(when));
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename() != "in.rec") {
                fs::remove(entry.path());
            }
        }
        std::vector<std::string> inject = filter;
        inject.insert(inject.end(), {"-e", "inject=" + reads.syscall +
                                               ":error=EIO:when=" + std::to_string(when)});
        const Traced failed = runTraced(dir, inject, c.args, c.piped);
        EXPECT_EQ(countOf(failed.log, "(INJECTED)"), 1U) << failed.log;
        EXPECT_EQ(failed.result.status, 1);
        // With --salvage a recording whose header cannot be read is left out,
        // which here leaves none.
        const bool salvaged = std::find(c.args.begin(), c.args.end(), "--salvage") != c.args.end();
        const std::string leftOut = c.message.substr(0, c.message.size() - 1) +
                                    "; left out\nrectool: no recording is left to export\n";
        // An output the failure left incomplete is removed, and said so.
        const std::string removed =
            c.message + "rectool: " + c.output + ": removed, as it could not be completed\n";
        if (salvaged && failed.result.err == leftOut) {
            EXPECT_EQ(failed.result.status, 1);
        } else if (c.args.front() == "export" && failed.result.err != c.message) {
            EXPECT_EQ(failed.result.err, removed);
        } else {
            EXPECT_EQ(failed.result.err, c.message);
        }
        EXPECT_EQ(readFile(dir.file("in.rec")), recording);
        if (c.args.front() == "view") {
            EXPECT_FALSE(fs::exists(dir.file(c.output))) << "a page of what was read";
        } else if (!c.output.empty()) {
            EXPECT_FALSE(fs::exists(dir.file(c.output))) << "an output of what was read";
        } else if (c.args.front() == "info") {
            // The report says that the file, or the rest of it, could not be read.
            const std::string& out = failed.result.out;
            EXPECT_TRUE(out.find("  cannot be read: " + kFailed) != std::string::npos ||
                        out.find("  read failure      a read of the file failed: Input/output "
                                 "error; the report ends where reading did\n") !=
                            std::string::npos ||
                        out.find("\"name\": \"read_failed\"") != std::string::npos)
                << failed.result.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedRead, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.name;
                         });

// Workers read the payloads: a read that fails there ends the run as one
// on the walking thread does. strace counts the calls of each thread, so
// that the chosen count may fail a read on more than one of them.
TEST(FailedReadOnAWorker, EndsTheExportWithStatusOne) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    Series().blocks(40, 20).save(dir.file("in.rec"));
    for (const int when : {2, 3, 5}) {
        const RunResult result = runProgram(
            {REC2TXT_STRACE, "-f", "-o", "trace.log", "-P", "in.rec", "-e", "trace=pread64", "-e",
             "inject=pread64:error=EIO:when=" + std::to_string(when), RECTOOL_BINARY, "export",
             "--threads", "3", "in.rec", "-o", "out.csv"},
            dir.path(), {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_GE(countOf(readText(dir.file("trace.log")), "(INJECTED)"), 1U);
        EXPECT_EQ(result.status, 1) << when;
        EXPECT_NE(result.err.find("rectool: in.rec: " + kFailed), std::string::npos) << result.err;
    }
}

}  // namespace
