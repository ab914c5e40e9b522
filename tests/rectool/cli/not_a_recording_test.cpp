// A file of another kind given as a recording, as rectool itself writes
// the field's files: every command names what it looks like in one line,
// with status 1 and no header made of its bytes; a timeline with salvage
// leaves it out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

// The demo's kinds of output, and a file of notes.
void writeTheFieldsFiles(const TempDir& dir) {
    Series().blocks(3, 20).save(dir.file("a.rec"));
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"--format", "mseed", "-o", "a.mseed"},
             {"--format", "sac", "--channels", "1", "--output-pattern", "a.{segment}.sac"},
             {"-o", "a.csv"},
             {"--format", "tsv", "-o", "a.tsv"},
             {"--format", "txt", "--channels", "1", "-o", "a.txt"},
         }) {
        std::vector<std::string> all{"export", "a.rec"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(runRectool(all, dir.path()).status, 0) << testing::PrintToString(args);
    }
    writeText(dir.file("notes.txt"), "Station KW03, 1 December\nbattery changed at 10:04\n");
}

TEST(NotARecording, EveryCommandSaysWhatItLooksLike) {
#ifndef REC2TXT_HAVE_MSEED
    GTEST_SKIP() << "the miniSEED file is made by the export, which this build lacks";
#endif
    TempDir dir;
    writeTheFieldsFiles(dir);
    std::string transcript;
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"info", "a.mseed"},
             {"info", "a.1.sac"},
             {"info", "a.csv"},
             {"info", "a.tsv"},
             {"info", "a.txt"},
             {"info", "notes.txt"},
             {"info", "--json", "a.mseed"},
             {"info", "--merge", "a.rec", "a.csv"},
             {"view", "a.mseed", "-o", "x.html"},
             {"view", "a.rec", "a.1.sac", "-o", "x.html"},
             {"export", "a.tsv", "-o", "x.csv"},
             {"export", "--format", "txt", "--channels", "1", "a.txt", "-o", "x.txt"},
             {"export", "a.rec", "a.mseed", "-o", "x.csv"},
         }) {
        transcript += transcriptOf(args, runRectool(args, dir.path()));
    }
    expectGolden("inputs/not-a-recording.txt", transcript);
    for (const char* output : {"x.html", "x.csv", "x.txt"}) {
        EXPECT_FALSE(fs::exists(dir.file(output))) << output;
    }
    const RunResult salvaged =
        runRectool({"export", "--salvage", "a.rec", "notes.txt", "-o", "x.csv"}, dir.path());
    EXPECT_EQ(salvaged.status, 2);
    EXPECT_EQ(salvaged.err,
              "rectool: notes.txt: not a recording; this looks like text; left out\n");
}

}  // namespace
