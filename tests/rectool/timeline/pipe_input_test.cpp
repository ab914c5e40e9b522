// A recording that can be read only once, from a pipe on standard input, a
// FIFO or /dev/stdin, serves view, info and export as a file does: one
// walk gives the summary and the plots, so that the page is the file's
// page, and no run waits for a second reading that never comes. Each run
// is held to a minute: a run that waits gets status 124 from timeout.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

// Gaps, an overlap, an alarm and bytes after the last block. (Damage is
// not gone past on a pipe, which cannot be searched: its runs end there.)
void saveEventful(const std::string& path) {
    BlockFields alarm;
    alarm.alarms[1] = 1;
    Series()
        .blocks(3, 200)
        .shift(3000)
        .block(200, alarm)
        .shift(-1500)
        .blocks(4, 300)
        .tail({1, 2, 3, 4, 5})
        .save(path);
}

RunResult runShell(const TempDir& dir, const std::string& command) {
    return runProgram({"/bin/bash", "-c", command}, dir.path(),
                      {std::string("RECTOOL=") + RECTOOL_BINARY});
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct PipeCase {
    std::string name;
    // For bash in a directory that holds the recording as file.rec; the
    // recording appears to rectool as `path`, and the command writes OUT.
    std::string command;
    std::string path;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.name;
}

const PipeCase kPipes[] = {
    {"StandardInputFromAPipe", R"(cat file.rec | timeout 60 "$RECTOOL" ARGS -)", "-"},
    {"AFifo",
     R"(mkfifo a.fifo && { timeout 60 sh -c 'cat file.rec > a.fifo' 2> /dev/null & } && timeout 60 "$RECTOOL" ARGS a.fifo)",
     "a.fifo"},
    {"DevStdinOnAPipe", R"(cat file.rec | timeout 60 "$RECTOOL" ARGS /dev/stdin)", "/dev/stdin"},
};

class ReadOnce : public testing::TestWithParam<PipeCase> {};

TEST_P(ReadOnce, GivesWhatTheFileGives) {
    const PipeCase& c = GetParam();
    for (const std::string& args :
         {std::string("view -o OUT"), std::string("info --blocks"), std::string("info --json"),
          std::string("export --salvage --format tsv -o OUT"),
          std::string(
              "export --channels 2 --gaps split --salvage --output-pattern OUT-{segment}")}) {
        SCOPED_TRACE(args);
        TempDir dir;
        saveEventful(dir.file("file.rec"));
        const std::vector<std::uint8_t> recording = readFile(dir.file("file.rec"));
        const RunResult file = runShell(
            dir, "\"$RECTOOL\" " + replaced(args, "OUT", "file.out") + " file.rec > file.stdout");
        const RunResult once = runShell(
            dir, replaced(c.command, "ARGS", replaced(args, "OUT", "once.out")) + " > once.stdout");
        EXPECT_EQ(once.status, file.status) << once.err;
        EXPECT_NE(once.status, 124) << "the run waited for a second reading";
        EXPECT_EQ(once.err, file.err);
        // What each wrote, with the recording's name as the run had it.
        for (const std::string suffix : {".out", ".out-1", ".out-3", ".stdout"}) {
            const bool exists = std::filesystem::exists(dir.file("file" + suffix));
            ASSERT_EQ(std::filesystem::exists(dir.file("once" + suffix)), exists) << suffix;
            if (exists) {
                EXPECT_EQ(readText(dir.file("once" + suffix)),
                          replaced(readText(dir.file("file" + suffix)), "file.rec", c.path))
                    << suffix;
            }
        }
        EXPECT_EQ(readFile(dir.file("file.rec")), recording);
    }
}

// Damage that no block follows: a file is searched to its end, a pipe is
// not searched but still read to its end, and both count the same bytes
// after the last whole block.
TEST_P(ReadOnce, CountsTheBytesAfterDamageAsTheFileDoes) {
    const PipeCase& c = GetParam();
    for (const std::string args : {"info", "info --json", "view -o OUT"}) {
        SCOPED_TRACE(args);
        TempDir dir;
        Series()
            .blocks(3, 200)
            .damaged(200)
            .tail(std::vector<std::uint8_t>(3000, 0x11))
            .save(dir.file("file.rec"));
        const RunResult file = runShell(
            dir, "\"$RECTOOL\" " + replaced(args, "OUT", "file.out") + " file.rec > file.stdout");
        const RunResult once = runShell(
            dir, replaced(c.command, "ARGS", replaced(args, "OUT", "once.out")) + " > once.stdout");
        EXPECT_EQ(file.status, 2) << file.err;
        EXPECT_EQ(once.status, file.status) << once.err;
        EXPECT_EQ(once.err, file.err);
        const std::string out = args == "view -o OUT" ? ".out" : ".stdout";
        EXPECT_EQ(readText(dir.file("once" + out)),
                  replaced(readText(dir.file("file" + out)), "file.rec", c.path));
        if (args == "info --json") {
            EXPECT_NE(readText(dir.file("once.stdout")).find("\"trailing_bytes\": 3575"),
                      std::string::npos)
                << readText(dir.file("once.stdout"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReadOnce, testing::ValuesIn(kPipes),
                         [](const testing::TestParamInfo<PipeCase>& param) {
                             return param.param.name;
                         });

}  // namespace
