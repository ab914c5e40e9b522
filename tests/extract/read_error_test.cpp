// A read of the recording that fails must be reported as a failed read,
// with the system's reason and status 1, never taken for the end of the data
// or for a damaged block. strace injects EIO into one chosen read: a first
// run under strace finds the reads of the recording, and the second fails
// the chosen one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

constexpr std::int64_t kFirstBlock = 32036;
const std::string kReadCalls = "read,pread64,readv,preadv";

// One system call on the recording, as strace logged it.
struct Call {
    std::string name;
    std::int64_t result = 0;
    std::int64_t offset = 0;  // of the file, where the call began
};

// The calls on the recording of one thread, in order.
using ThreadCalls = std::map<std::string, std::vector<Call>>;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses `strace -f -s 0` output. A call split by another thread's is
// logged as "<unfinished ...>" and "<... NAME resumed>".
ThreadCalls parseLog(const std::string& log) {
    static const std::regex start(R"(^(\d+) +(\w+)\((.*)$)");
    static const std::regex resumed(R"(^(\d+) +<\.\.\. (\w+) resumed>(.*)$)");
    static const std::regex result(R"(\) += (-?\d+))");
    static const std::regex offsetArgument(R"(, (\d+)\) += )");
    ThreadCalls calls;
    std::map<std::string, std::size_t> pending;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        std::string rest;
        std::vector<Call>* thread = nullptr;
        Call* call = nullptr;
        if (std::regex_match(line, m, resumed)) {
            thread = &calls[m[1]];
            call = &(*thread)[pending[m[1]]];
            rest = m[3];
        } else if (std::regex_match(line, m, start)) {
            thread = &calls[m[1]];
            thread->push_back(Call{m[2], 0, -1});
            call = &thread->back();
            rest = m[3];
            pending[m[1]] = thread->size() - 1;
        } else {
            continue;
        }
        std::smatch r;
        if (std::regex_search(rest, r, result)) {
            call->result = std::stoll(r[1]);
        }
        if ((call->name == "pread64" || call->name == "preadv") &&
            std::regex_search(rest, r, offsetArgument)) {
            call->offset = std::stoll(r[1]);
        }
    }
    return calls;
}

// Gives read and readv calls the file offset they began at, following
// the calls that move it.
void placeSequentialReads(std::vector<Call>& calls) {
    std::int64_t position = 0;
    for (Call& call : calls) {
        if (call.name == "lseek") {
            position = call.result >= 0 ? call.result : position;
        } else if (call.name == "read" || call.name == "readv") {
            call.offset = position;
            position += call.result > 0 ? call.result : 0;
        }
    }
}

struct Target {
    std::string syscall;
    int when = 0;  // strace's count of that call in its thread, from 1
};

// The thread that reads the recording most, and the n-th of its reads that
// pick chooses.
using Pick = std::optional<std::size_t> (*)(const std::vector<Call>& reads);

std::optional<Target> findTarget(ThreadCalls calls, Pick pick) {
    std::vector<Call>* reader = nullptr;
    for (auto& [thread, list] : calls) {
        placeSequentialReads(list);
        std::erase_if(list, [](const Call& c) { return c.name == "lseek"; });
        if (reader == nullptr || list.size() > reader->size()) {
            reader = &list;
        }
    }
    if (reader == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::size_t> chosen = pick(*reader);
    if (!chosen) {
        return std::nullopt;
    }
    Target target{(*reader)[*chosen].name, 0};
    for (std::size_t i = 0; i <= *chosen; ++i) {
        target.when += (*reader)[i].name == target.syscall ? 1 : 0;
    }
    return target;
}

std::optional<std::size_t> headerRead(const std::vector<Call>& reads) {
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].offset == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Well inside the data, where every way of counting has to read.
std::optional<std::size_t> countingRead(const std::vector<Call>& reads) {
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].offset >= kFirstBlock + 65536 && reads[i].result > 0) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> lastDataRead(const std::vector<Call>& reads) {
    for (std::size_t i = reads.size(); i-- > 0;) {
        if (reads[i].result > 0) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> readAtTheEnd(const std::vector<Call>& reads) {
    if (!reads.empty() && reads.back().result == 0) {
        return reads.size() - 1;
    }
    return std::nullopt;
}

// 8 channels at 200 per second, 10 contiguous blocks of a minute: about a
// megabyte, read in many calls.
RecordingWriter tenBlocks() {
    HeaderFields header;
    header.sampleRate = 200;
    header.samplesPerSecond = 1600;
    header.numChannels = 8;
    RecordingWriter writer(header);
    std::vector<std::int16_t> samples(96000);
    for (std::uint32_t block = 0; block < 10; ++block) {
        for (std::size_t k = 0; k < samples.size(); ++k) {
            samples[k] = static_cast<std::int16_t>((k * 37 + block) % 1000 - 500);
        }
        writer.block(3600000 + block * 60000, samples);
    }
    return writer;
}

std::vector<std::string> straced(const std::vector<std::string>& strace,
                                 const std::string& recording) {
    std::vector<std::string> args{REC2TXT_STRACE, "-f", "-s", "0", "-P", recording};
    args.insert(args.end(), strace.begin(), strace.end());
    args.insert(args.end(), {rec2txtBinary(), "-c", "2", "in.rec", "out.txt"});
    return args;
}

// LeakSanitizer cannot work in a traced process.
RunResult runTraced(const std::vector<std::string>& args, const std::string& cwd) {
    return runProgram(args, cwd, {"ASAN_OPTIONS=detect_leaks=0"});
}

struct ReadCase {
    std::string name;
    Pick pick;
    bool afterHeader;  // the header report and the selections come first
    bool writingPass;  // "Resetting fseek" comes first
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedRead : public testing::TestWithParam<ReadCase> {};

TEST_P(FailedRead, IsReportedWithItsReasonAndEndsTheRun) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    const std::string recording = dir.file("in.rec");
    tenBlocks().save(recording);
    const RunResult probe = runProgram({REC2TXT_STRACE, "-o", "/dev/null", "true"}, dir.path());
    if (probe.status != 0) {
        GTEST_SKIP() << "strace cannot trace here: " << probe.err;
    }
    const RunResult plain = runRec2txt({"-c", "2", "in.rec", "out.txt"}, dir.path());
    ASSERT_EQ(plain.status, 0);
    std::filesystem::remove(dir.file("out.txt"));

    const RunResult counted =
        runTraced(straced({"-e", "trace=" + kReadCalls + ",lseek", "-o", "count.log"}, recording),
                  dir.path());
    ASSERT_EQ(counted.status, 0) << counted.err;
    const std::optional<Target> target =
        findTarget(parseLog(readText(dir.file("count.log"))), GetParam().pick);
    if (!target) {
        GTEST_SKIP() << "no such read in this build's way of reading";
    }
    std::filesystem::remove(dir.file("count.log"));
    std::filesystem::remove(dir.file("out.txt"));
    const std::vector<std::uint8_t> before = readFile(recording);

    const std::string inject =
        "inject=" + target->syscall + ":error=EIO:when=" + std::to_string(target->when);
    const RunResult result = runTraced(
        straced({"-e", "trace=" + kReadCalls, "-e", inject, "-o", "inject.log"}, recording),
        dir.path());

    const std::string log = readText(dir.file("inject.log"));
    std::size_t injected = 0;
    for (std::size_t at = log.find("(INJECTED)"); at != std::string::npos;
         at = log.find("(INJECTED)", at + 1)) {
        ++injected;
    }
    EXPECT_EQ(injected, 1U) << log;

    const std::size_t report = plain.out.find("User Selections\n");
    const std::size_t reset = plain.out.find("Resetting fseek\n");
    ASSERT_NE(reset, std::string::npos);
    std::string expected;
    if (GetParam().afterHeader) {
        expected = plain.out.substr(0, GetParam().writingPass ? reset + 16 : reset);
    }
    ASSERT_NE(report, std::string::npos);
    expected += "Error reading input file: Input/output error\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(recording), before);
    EXPECT_EQ(std::filesystem::exists(dir.file("out.txt")), GetParam().writingPass);
}

INSTANTIATE_TEST_SUITE_P(Reads, FailedRead,
                         testing::Values(ReadCase{"OfTheHeader", headerRead, false, false},
                                         ReadCase{"InTheCountingPass", countingRead, true, false},
                                         ReadCase{"LateInTheWritingPass", lastDataRead, true, true},
                                         ReadCase{"WhereTheFileEnds", readAtTheEnd, true, true}),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.name;
                         });

}  // namespace
