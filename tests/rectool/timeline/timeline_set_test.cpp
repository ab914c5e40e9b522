// Several recordings as one timeline, end to end: rectool export and
// info --merge over sets of files made by the tests' writer, named in any
// order, in @LIST files and directories.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/dir_snapshot.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Three recordings of two blocks of 10 samples each (1 s a block at 10
// per second): a.rec from 10:00:00, b.rec going on without a gap, c.rec
// after a gap of 3 s.
void saveThree(const TempDir& dir) {
    // Together the three hold 60 samples per channel, cover seconds 0 to 4 and 7 to 9, and leave 3
    // s empty. The row counts and times in the tests below rest on these numbers.
    Series a;
    a.block(10).block(10).save(dir.file("a.rec"));
    Series b(kTen + 2000);
    b.block(10).block(10).save(dir.file("b.rec"));
    Series c(kTen + 7000);
    c.block(10).block(10).save(dir.file("c.rec"));
}

// The run takes place inside the temporary directory, so operands can be bare file names and the
// expected messages need no path that changes from run to run.
RunResult run(const TempDir& dir, std::vector<std::string> args) {
    return runRectool(args, dir.path());
}

// A line counts only when a newline ends it: "a\nb\n" gives two entries, and a last piece without
// a newline is dropped. Blank lines are kept as empty strings.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        out.push_back(text.substr(at, end - at));
    }
    return out;
}

TEST(TimelineSet, ExportsRecordingsInTheOrderOfTheirTimesWithTheGapsBetweenThem) {
    TempDir dir;
    saveThree(dir);
    // The operands are deliberately not in time order, so the order of the rows has to come from
    // the recordings' start times.
    const RunResult result =
        run(dir, {"export", "c.rec", "a.rec", "b.rec", "--channels", "1", "--time", "seconds"});
    EXPECT_EQ(result.status, 0) << result.err;
    // No gap between a and b, which follow each other; one between b and c.
    EXPECT_EQ(result.err,
              "rectool: gap of 3000 ms (30 samples) between b.rec block 2 and c.rec block 1, "
              "from 2025-12-01T10:00:04.000Z\n");
    const std::vector<std::string> rows = lines(result.out);
    // One header row and 60 samples. Row n holds sample n - 1, so row 40 is the last sample of
    // b.rec at 3.9 s and row 41 the first of c.rec at 7 s: without filling, a gap adds no rows.
    ASSERT_EQ(rows.size(), 61U);
    EXPECT_EQ(rows[1], "0.000,-25");
    EXPECT_EQ(rows[40].substr(0, 6), "3.900,");
    EXPECT_EQ(rows[41].substr(0, 6), "7.000,");
}

TEST(TimelineSet, ReportsAnOverlapBetweenRecordingsAndOrdersEqualStartsByName) {
    TempDir dir;
    Series a;
    a.block(10).block(10).save(dir.file("a.rec"));
    // a.rec ends at 2000 ms, so a start at 1500 overlaps it by 500 ms, or 5 samples. b.rec then
    // runs to 2500, which b2.rec, with the same start, overlaps for its full 1000 ms.
    Series b(kTen + 1500);
    b.block(10).save(dir.file("b.rec"));
    Series(kTen + 1500).block(10).save(dir.file("b2.rec"));
    // b2.rec is named before b.rec, so the expected messages hold only if equal starts are ordered
    // by name and not by operand.
    const RunResult result = run(dir, {"export", "b2.rec", "b.rec", "a.rec", "-o", "x.csv"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "rectool: overlap of 500 ms (5 samples) between a.rec block 2 and b.rec block 1, "
              "at 2025-12-01T10:00:01.500Z\n"
              "rectool: overlap of 1000 ms (10 samples) between b.rec block 1 and b2.rec block 1, "
              "at 2025-12-01T10:00:01.500Z\n");
}

TEST(TimelineSet, FindsNoFalseGapAtMidnightBetweenDayFiles) {
    TempDir dir;
    // Two blocks of 1 s that start 2 s before midnight end exactly at midnight, where day2.rec
    // begins.
    Series(kDay1 + 86400000 - 2000).block(10).block(10).save(dir.file("day1.rec"));
    Series(kDay1 + 86400000).block(10).block(10).save(dir.file("day2.rec"));
    const RunResult exported = run(dir, {"export", "day2.rec", "day1.rec", "-o", "x.csv"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.err, "");
    const Json merged =
        Json::parse(run(dir, {"info", "--merge", "--json", "day1.rec", "day2.rec"}).out);
    // One stretch from the first recording to the last shows that the two were joined, which an
    // empty list of gaps alone would not.
    EXPECT_EQ(merged["merged"]["stretches"].size(), 1U);
    EXPECT_EQ(merged["merged"]["gaps"].size(), 0U);
    EXPECT_EQ(merged["merged"]["stretches"][0]["first_recording"], "day1.rec");
    EXPECT_EQ(merged["merged"]["stretches"][0]["last_recording"], "day2.rec");
}

TEST(TimelineSet, RefusesRecordingsThatDisagreeBeforeWritingAnything) {
    TempDir dir;
    saveThree(dir);
    HeaderFields other = Series::defaultHeader();
    // The two rate fields are changed together: 2 channels at 20 per second make 40 samples per
    // second.
    other.sampleRate = 20;
    other.samplesPerSecond = 40;
    Series(kTen + 9000, other).block(10).save(dir.file("d.rec"));
    // d.rec stands between two recordings that agree, and the message measures it against a.rec.
    // The missing x.csv shows that the check comes before the output is created.
    const RunResult result = run(dir, {"export", "a.rec", "d.rec", "b.rec", "-o", "x.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "rectool: d.rec: 2 channels at 20 per second, where a.rec has 2 channels at 10 per "
              "second: the recordings of one timeline must agree\n");
    EXPECT_FALSE(fs::exists(dir.file("x.csv")));
}

TEST(TimelineSet, LeavesOutAnUnreadableRecordingOnlyWithSalvage) {
    TempDir dir;
    saveThree(dir);
    // A hundred bytes are fewer than a file header takes, so the file fails at its header and has
    // no block to offer.
    writeFile(dir.file("broken.rec"), std::vector<std::uint8_t>(100, 7));
    const RunResult refused = run(dir, {"export", "a.rec", "broken.rec", "c.rec", "-o", "x.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "rectool: broken.rec: the file is shorter than a file header\n");
    EXPECT_FALSE(fs::exists(dir.file("x.csv")));
    const RunResult salvaged =
        run(dir, {"export", "--salvage", "a.rec", "broken.rec", "c.rec", "-o", "x.csv"});
    // Status 2 marks an export that was written but is incomplete, unlike status 1 above, where
    // nothing was written.
    EXPECT_EQ(salvaged.status, 2);
    // Just the first 68 characters are compared, which leaves the rest of the message's wording
    // free.
    EXPECT_EQ(salvaged.err.substr(0, 68),
              "rectool: broken.rec: the file is shorter than a file header; left ou");
    // The header row, 20 rows of a.rec and 20 of c.rec.
    EXPECT_EQ(lines(readText(dir.file("x.csv"))).size(), 41U);
}

TEST(TimelineSet, DamageInsideARecordingFollowsTheRulesOfOne) {
    TempDir dir;
    saveThree(dir);
    Series b(kTen + 2000);
    // This replaces the b.rec that saveThree wrote: its first block stays whole and its second is
    // damaged.
    b.block(10).damaged(10).save(dir.file("b.rec"));
    const RunResult stopped = run(dir, {"export", "a.rec", "b.rec", "c.rec", "-o", "x.csv"});
    EXPECT_EQ(stopped.status, 2);
    EXPECT_NE(stopped.err.find("rectool: b.rec: block 2 at offset"), std::string::npos)
        << stopped.err;
    // It stops there: nothing of c.rec.
    EXPECT_EQ(lines(readText(dir.file("x.csv"))).size(), 31U);
    // The 31 rows above are the header, 20 of a.rec and the 10 before the damage. Salvage goes on
    // to c.rec and adds its 20, which makes 51; the damaged block's 10 samples are lost either
    // way.
    const RunResult salvaged =
        run(dir, {"export", "--salvage", "a.rec", "b.rec", "c.rec", "-o", "y.csv"});
    EXPECT_EQ(salvaged.status, 2);
    EXPECT_EQ(lines(readText(dir.file("y.csv"))).size(), 51U);
}

// A gap, an overlap, bytes after the last block and damage inside one of
// several recordings are reported with its name, as those between two are.
TEST(TimelineSet, EveryFindingOfSeveralRecordingsNamesItsRecording) {
    TempDir dir;
    Series a;
    // a.rec ends at 3 s, exactly where b.rec starts, so no finding falls between those two. b.rec
    // ends at 4.5 s because of its overlap, which leaves a gap before c.rec at 7 s.
    a.block(10).shift(1000).block(10).save(dir.file("a.rec"));
    Series b(kTen + 3000);
    b.block(10).shift(-500).block(10).tail({1, 2, 3}).save(dir.file("b.rec"));
    Series c(kTen + 7000);
    c.block(10).damaged(10).block(10).save(dir.file("c.rec"));
    // Both ways of writing are run, one with -o and one with an output pattern, since the messages
    // must name their recordings in either.
    for (const auto& [format, output] :
         {std::pair{"csv", "-o"}, std::pair{"sac", "--output-pattern"}}) {
        const RunResult result = run(dir, {"export", "--salvage", "--format", format, "a.rec",
                                           "b.rec", "c.rec", output, "{segment}.{code}.out"});
        EXPECT_EQ(result.status, 2) << result.err;
        const std::vector<std::string> messages = lines(result.err);
        // At least five: the gap in a.rec, the overlap and the trailing bytes in b.rec, the gap
        // before c.rec and the damage in c.rec. Further messages are allowed, but each must name a
        // recording.
        EXPECT_GE(messages.size(), 5U) << result.err;
        for (const std::string& message : messages) {
            EXPECT_TRUE(message.find("a.rec") != std::string::npos ||
                        message.find("b.rec") != std::string::npos ||
                        message.find("c.rec") != std::string::npos)
                << format << ": " << message;
        }
        EXPECT_EQ(messages.front(),
                  "rectool: gap of 1000 ms (10 samples) between a.rec block 1 and a.rec block 2, "
                  "from 2025-12-01T10:00:01.000Z")
            << format;
    }
}

TEST(TimelineSet, TakesListsAndDirectories) {
    TempDir dir;
    fs::create_directory(dir.file("day"));
    // saveThree writes to the top of a directory, so the files are made in a second one and copied
    // into day.
    TempDir other;
    saveThree(other);
    for (const char* name : {"a.rec", "b.rec", "c.rec"}) {
        fs::copy_file(other.file(name), dir.file(std::string("day/") + name));
    }
    // A directory operand must pass over this file: its output is compared with that of a list
    // that does not name it.
    writeText(dir.file("day/notes.txt"), "not a recording\n");
    // The empty line and the line of blanks must be skipped, and the order of the names must not
    // matter.
    writeText(dir.file("list"), "day/c.rec\n\n  \nday/a.rec\nday/b.rec\n");
    const std::string fromList =
        run(dir, {"export", "@list", "--time", "none", "--gaps", "fill"}).out;
    const std::string fromDirectory =
        run(dir, {"export", "day", "--time", "none", "--gaps", "fill"}).out;
    // A shell is needed here to feed the list through standard input; the names come in yet
    // another order.
    const RunResult fromInput =
        runProgram({"/bin/sh", "-c",
                    "printf 'day/b.rec\\nday/c.rec\\nday/a.rec\\n' | " +
                        std::string(RECTOOL_BINARY) + " export @- --time none --gaps fill"},
                   dir.path());
    // The header, 60 samples and 30 filled rows for the 3 s gap at 10 per second.
    EXPECT_EQ(lines(fromList).size(), 1U + 60 + 30);
    EXPECT_EQ(fromList, fromDirectory);
    EXPECT_EQ(fromInput.out, fromList) << fromInput.err;

    writeText(dir.file("bad-list"), "day/a.rec\nday/missing.rec\n");
    fs::create_directory(dir.file("empty"));
    for (const auto& [operand, message] :
         {std::pair{"@bad-list",
                    "rectool: day/missing.rec: the file cannot be opened: No such "
                    "file or directory\n"},
          std::pair{"empty", "rectool: empty: the directory holds no .rec recording\n"},
          std::pair{"@-", "rectool: - (standard input) may stand only once\n"},
          std::pair{"@nowhere",
                    "rectool: nowhere: the list of recordings cannot be read: No "
                    "such file or directory\n"}}) {
        std::vector<std::string> args{"export", operand, "-o", "x.csv"};
        // The list takes standard input, and the added operand asks for it again as a recording,
        // which makes the conflict.
        if (std::string(operand) == "@-") {
            args.emplace_back("-");
        }
        const RunResult result = run(dir, args);
        EXPECT_EQ(result.status, 1) << operand;
        EXPECT_EQ(result.err, message);
        // Each of these operands must be refused before the output file is created.
        EXPECT_FALSE(fs::exists(dir.file("x.csv")));
    }
}

// Lists that name no recording are refused by every command, before
// anything is written: a file of blank lines, /dev/null, standard input
// without lines.
TEST(TimelineSet, AnEmptyListIsRefusedByEveryCommand) {
    TempDir dir;
    writeText(dir.file("empty.list"), "\n  \n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", "@empty.list"},
             {"info", "--merge", "@/dev/null"},
             {"info", "--merge", "--json", "@-"},
             {"view", "@empty.list", "-o", "x.html"},
             {"export", "@/dev/null", "@empty.list", "-o", "x.csv"},
             {"export", "--format", "txt", "@-", "-o", "x.txt"}}) {
        // Standard input reads /dev/null.
        const RunResult result = run(dir, args);
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << testing::PrintToString(args);
        EXPECT_EQ(result.err, "rectool: the list names no recording\n")
            << testing::PrintToString(args);
    }
    // The directory must hold the list and nothing else, so none of the outputs named above was
    // created, not even an empty one.
    EXPECT_EQ(snapshot(dir.path()), (DirSnapshot{{"empty.list", "\n  \n"}}));
}

// A timeline is reported by its stretches: --blocks is refused with it.
TEST(TimelineSet, InfoMergeRefusesBlocks) {
    TempDir dir;
    saveThree(dir);
    // Both options are valid for info by themselves; the refusal concerns the pair, and it comes
    // before anything is printed.
    const RunResult result = run(dir, {"info", "--merge", "--blocks", "a.rec", "b.rec"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "rectool: --blocks does not apply to --merge: a timeline has no lines of blocks\n");
}

TEST(TimelineSet, FillsGapsWithEmptyCellsOrAValue) {
    TempDir dir;
    saveThree(dir);
    // With b.rec left out, the gap runs from 2 s to 7 s, which is 50 samples.
    const RunResult empty = run(dir, {"export", "a.rec", "c.rec", "--channels", "2", "--gaps",
                                      "fill", "--time", "seconds"});
    EXPECT_EQ(empty.status, 0);
    const std::vector<std::string> rows = lines(empty.out);
    ASSERT_EQ(rows.size(), 1U + 20 + 50 + 20);
    // Row 21 is the first filled one, after the header and 20 samples, and row 70 the last, at 6.9
    // s. The value after the comma is empty, while the time is still written.
    EXPECT_EQ(rows[21], "2.000,");
    EXPECT_EQ(rows[70], "6.900,");
    EXPECT_EQ(empty.err,
              "rectool: gap of 5000 ms (50 samples) between a.rec block 2 and c.rec block 1, "
              "from 2025-12-01T10:00:02.000Z; filled\n");
    // No channel is chosen here, so both are exported and the fill value appears once for each.
    const RunResult valued = run(dir, {"export", "a.rec", "c.rec", "--gaps", "fill", "--fill-value",
                                       "-32768", "--format", "tsv"});
    EXPECT_EQ(lines(valued.out)[21], "2025-12-01T10:00:02.000Z\t-32768\t-32768");
    // Filling is refused for these formats even with a single recording that has no gap, so the
    // refusal depends on the options and not on the data.
    for (const char* format : {"txt", "mseed", "sac"}) {
        const RunResult refused =
            run(dir, {"export", "a.rec", "--gaps", "fill", "--format", format, "-o", "x"});
        EXPECT_EQ(refused.status, 1) << format;
    }
}

TEST(TimelineSet, MergedInfoGivesTheCoverage) {
    TempDir dir;
    saveThree(dir);
    // The second pass merely repeats --json, which stands in for "no extra option" and keeps the
    // argument list the same length.
    for (const char* samples : {"--no-samples", "--json"}) {
        const RunResult result =
            run(dir, {"info", "--merge", "--json", samples, "c.rec", "b.rec", "a.rec"});
        ASSERT_EQ(result.status, 0) << result.err;
        const Json merged = Json::parse(result.out)["merged"];
        EXPECT_EQ(merged["num_channels"], 2);
        // The span runs from 0 to 9 s, gap included; the covered time is 4 s of a.rec and b.rec
        // plus 2 s of c.rec.
        EXPECT_EQ(merged["span_ms"], 9000);
        EXPECT_EQ(merged["covered_ms"], 6000);
        EXPECT_EQ(merged["samples_per_channel"], 60);
        EXPECT_EQ(merged["recordings"].size(), 3U);
        EXPECT_EQ(merged["recordings"][0]["path"], "a.rec");
        EXPECT_EQ(merged["stretches"], Json::parse(R"([
            {"start": "2025-12-01T10:00:00.000Z", "end": "2025-12-01T10:00:04.000Z",
             "samples": 40, "first_recording": "a.rec", "last_recording": "b.rec"},
            {"start": "2025-12-01T10:00:07.000Z", "end": "2025-12-01T10:00:09.000Z",
             "samples": 20, "first_recording": "c.rec", "last_recording": "c.rec"}])"));
        EXPECT_EQ(merged["gaps"], Json::parse(R"([{"after_recording": "b.rec",
            "after_block": 2, "before_recording": "c.rec", "before_block": 1,
            "start": "2025-12-01T10:00:04.000Z", "duration_ms": 3000, "missing_samples": 30}])"));
        // The minimum needs the samples themselves, so it is null in the pass that leaves them
        // unread and set in the other.
        EXPECT_EQ(merged["channels"][0]["min"].is_null(), std::string(samples) == "--no-samples");
    }
    expectGolden("info/merged.txt", run(dir, {"info", "--merge", "a.rec", "b.rec", "c.rec"}).out);
}

TEST(TimelineSet, MergedCoverageCountsOverlappingTimeOnce) {
    TempDir dir;
    Series(kTen).block(10).block(10).block(10).save(dir.file("a.rec"));
    // Blocks at 2 s and 0 s: back into a.rec's time, and going back once more.
    Series(kTen + 2000).block(10).save(dir.file("b.rec"));
    Series(kTen + 2000).block(10).shift(-3000).block(10).save(dir.file("c.rec"));
    const RunResult result =
        run(dir, {"info", "--merge", "--json", "--no-samples", "a.rec", "b.rec", "c.rec"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json merged = Json::parse(result.out)["merged"];
    // The blocks add up to 6 s, but they all lie within the 3 s of a.rec. Adding up durations
    // would give 6000 ms, or 200 percent.
    EXPECT_EQ(merged["span_ms"], 3000);
    EXPECT_EQ(merged["covered_ms"], 3000);
    EXPECT_EQ(merged["coverage_percent"], 100.0);
}

}  // namespace
