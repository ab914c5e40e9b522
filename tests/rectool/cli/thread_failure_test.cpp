// A thread the system will not give never aborts a run: with every clone
// after the first failed by strace, and under a limit on the address space
// that leaves no room for 64 threads' stacks, each command gives the bytes
// it gives on its own, on fewer threads, or ends with status 1 and a
// message. The recording is left as it was. Release builds only for the
// limit: the sanitizers reserve terabytes of address space.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

// 8 channels at 1000 per second, ten blocks of 12 s with a gap after the fifth.
void saveBusy(const std::string& path) {
    HeaderFields header;
    header.sampleRate = 1000;
    header.samplesPerSecond = 8000;
    header.numChannels = 8;
    Series(kTen, header).blocks(5, 12000).shift(5000).blocks(5, 12000).save(path);
}

struct Command {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> outputs;  // the files it writes
};

const std::vector<Command>& commands() {
    static const std::vector<Command> all = [] {
        std::vector<Command> list{
            {"csv", {"export", "--threads", "8", "-o", "out.csv", "in.rec"}, {"out.csv"}},
            {"sac",
             {"export", "--format", "sac", "--threads", "8", "--channels", "1,8", "in.rec"},
             {"FH1.1.20251201T100000.000Z.sac", "FH8.2.20251201T100105.000Z.sac"}},
            {"txt",
             {"export", "--format", "txt", "--threads", "8", "--channels", "2", "-o", "out.txt",
              "in.rec"},
             {"out.txt"}},
            {"info", {"info", "--threads", "8", "in.rec"}, {}},
            {"view", {"view", "in.rec", "-o", "page.html"}, {"page.html"}},
        };
        if (kRectoolWritesMseed) {
            list.push_back({"mseed",
                            {"export", "--format", "mseed", "--threads", "64", "--record-length",
                             "65536", "-o", "out.mseed", "in.rec"},
                            {"out.mseed"}});
        }
        return list;
    }();
    return all;
}

struct Outcome {
    RunResult run;
    std::vector<std::string> files;
};

Outcome runIn(const TempDir& dir, const Command& c, const std::string& prefix) {
    std::string command = prefix + " \"$RECTOOL\"";
    for (const std::string& arg : c.args) {
        command += " '" + arg + "'";
    }
    Outcome outcome{
        runProgram({"/bin/bash", "-c", command}, dir.path(),
                   {std::string("RECTOOL=") + RECTOOL_BINARY,
                    std::string("STRACE=") + REC2TXT_STRACE, "ASAN_OPTIONS=detect_leaks=0"}),
        {}};
    for (const std::string& output : c.outputs) {
        outcome.files.push_back(fs::exists(dir.file(output)) ? readText(dir.file(output)) : "-");
        fs::remove(dir.file(output));
    }
    return outcome;
}

void expectTheSameOrLacking(const Outcome& free, const Outcome& limited, const std::string& what) {
    if (limited.run.status == 1) {
        EXPECT_TRUE(limited.run.err.find("memory for the recording's buffers is lacking") !=
                        std::string::npos ||
                    limited.run.err.find(": Cannot allocate memory") != std::string::npos)
            << what << ": " << limited.run.err;
        return;
    }
    EXPECT_EQ(limited.run.status, free.run.status) << what << ": " << limited.run.err;
    EXPECT_EQ(limited.run.err, free.run.err) << what;
    EXPECT_EQ(limited.run.out, free.run.out) << what;
    EXPECT_EQ(limited.files, free.files) << what;
}

TEST(ThreadFailure, GoesOnWithFewerThreadsAndTheSameBytes) {
    if (std::string(REC2TXT_STRACE).empty()) {
        GTEST_SKIP() << "strace is not installed";
    }
    TempDir dir;
    saveBusy(dir.file("in.rec"));
    const std::vector<std::uint8_t> recording = readFile(dir.file("in.rec"));
    for (const Command& c : commands()) {
        const Outcome free = runIn(dir, c, "exec");
        ASSERT_EQ(free.run.status, 0) << c.name << ": " << free.run.err;
        const Outcome failed = runIn(dir, c,
                                     "exec \"$STRACE\" -f -o /dev/null -e trace=clone,clone3 "
                                     "-e inject=clone,clone3:error=EAGAIN:when=2+");
        EXPECT_EQ(failed.run.status, free.run.status) << c.name << ": " << failed.run.err;
        EXPECT_EQ(failed.run.err, free.run.err) << c.name;
        EXPECT_EQ(failed.run.out, free.run.out) << c.name;
        EXPECT_EQ(failed.files, free.files) << c.name;
        EXPECT_EQ(readFile(dir.file("in.rec")), recording) << c.name;
    }
}

// bash's ulimit -v counts KiB: 1 GiB holds no 64 stacks of 8 MiB and the
// buffers besides.
TEST(ThreadFailure, UnderALimitOnTheAddressSpaceNeverAborts) {
#ifdef REC2TXT_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
    TempDir dir;
    saveBusy(dir.file("in.rec"));
    for (Command c : commands()) {
        for (std::string& arg : c.args) {
            arg = arg == "8" ? "64" : arg;
        }
        const Outcome free = runIn(dir, c, "exec");
        for (const char* limit : {"262144", "524288", "1048576"}) {
            const Outcome limited = runIn(dir, c, std::string("ulimit -v ") + limit + " && exec");
            expectTheSameOrLacking(free, limited, std::string(c.name) + " under " + limit);
        }
    }
}

}  // namespace
