// The export's status says whether what it wrote is all that was asked
// for: 2 only where what could not be read may hold samples of the window.
// A table of windows before, across and after a damaged block, with and
// without --salvage, in every format; a recording that --salvage leaves
// out; an overlap that goes back into the window after a block past it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

namespace fs = std::filesystem;

// Blocks of 10 s from 10:00:00; the fourth, 10:00:30 to 10:00:40, is damaged.
void saveDamagedAtThirty(const std::string& path) {
    Series().blocks(3, 100).damaged(100).blocks(2, 100).save(path);
}

struct Window {
    const char* name;
    std::vector<std::string> bounds;
    int status;         // without --salvage, and of txt, which stops at damage as rec2txt does
    int salvageStatus;  // with it
};

const Window kWindows[] = {
    // Ends before the block that starts at 10:00:20, which comes before the damage.
    {"before", {"--start", "10:00:00", "--end", "10:00:15"}, 0, 0},
    // Ends where the damage begins: only --salvage knows where it ends.
    {"up-to", {"--start", "10:00:05", "--end", "10:00:30"}, 2, 0},
    {"across", {"--start", "10:00:25", "--end", "10:00:45"}, 2, 2},
    // Begins where the damage ends: only --salvage reads on to it.
    {"after", {"--start", "10:00:40", "--end", "10:00:55"}, 2, 0},
    {"whole", {}, 2, 2},
};

struct Format {
    const char* name;
    std::vector<std::string> options;
};

const Format kFormats[] = {
    {"csv", {"-o", "out.csv"}},
    {"mseed", {"--format", "mseed", "-o", "out.mseed"}},
    {"sac", {"--format", "sac", "--channels", "1", "--output-pattern", "{segment}.sac"}},
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

RunResult exportRun(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return runRectool(args, dir.path());
}

TEST(PartialStatus, IsTwoOnlyWhereTheDamageMayHoldSamplesOfTheWindow) {
    for (const Format& format : kFormats) {
        if (std::string(format.name) == "mseed" && !kRectoolWritesMseed) {
            continue;
        }
        for (const Window& window : kWindows) {
            for (const bool salvage : {false, true}) {
                TempDir dir;
                saveDamagedAtThirty(dir.file("a.rec"));
                const std::vector<std::uint8_t> before = readFile(dir.file("a.rec"));
                std::vector<std::string> args = window.bounds;
                args.insert(args.end(), format.options.begin(), format.options.end());
                if (salvage) {
                    args.emplace_back("--salvage");
                }
                args.emplace_back("a.rec");
                const RunResult result = exportRun(dir, args);
                const std::string where =
                    std::string(format.name) + " " + window.name + (salvage ? " --salvage" : "");
                EXPECT_EQ(result.status, salvage ? window.salvageStatus : window.status)
                    << where << "\n"
                    << result.err;
                // The damage is reported once, whatever the status.
                EXPECT_EQ(count(result.err, "block 4 at offset "), 1U) << where << result.err;
                EXPECT_EQ(readFile(dir.file("a.rec")), before) << where;
            }
        }
    }
}

TEST(PartialStatus, OfTxtStaysThatOfItsPasses) {
    for (const Window& window : kWindows) {
        TempDir dir;
        saveDamagedAtThirty(dir.file("a.rec"));
        std::vector<std::string> args = window.bounds;
        for (const char* arg : {"--format", "txt", "--channels", "1", "-o", "out.txt", "a.rec"}) {
            args.emplace_back(arg);
        }
        const RunResult result = exportRun(dir, args);
        EXPECT_EQ(result.status, window.status) << window.name << "\n" << result.err;
    }
}

// The rows of a window stay what they were: the overlap after a block past
// the window's end still gives those of its samples that lie in it, and
// damage after that leaves the status at 0.
TEST(PartialStatus, KeepsTheRowsOfAnOverlapBackIntoTheWindow) {
    TempDir dir;
    // 10:00:00-10:00:10, 10:00:10-10:00:20, then back to 10:00:05 for 3 s, then damage.
    Series().blocks(2, 100).shift(-15000).block(30).damaged(30).block(30).save(dir.file("a.rec"));
    const RunResult result = exportRun(
        dir, {"--start", "10:00:00", "--end", "10:00:08", "--channels", "1", "-o", "-", "a.rec"});
    EXPECT_EQ(result.status, 0) << result.err;
    // A header row, 80 rows of the first block, 30 of the overlap.
    EXPECT_EQ(count(result.out, "\n"), 111U);
    EXPECT_EQ(count(result.out, "2025-12-01T10:00:07.000Z"), 2U) << result.out;
    EXPECT_EQ(count(result.err, "block 4 at offset "), 1U) << result.err;
}

// A recording left out may hold samples of any window.
TEST(PartialStatus, IsTwoWithARecordingLeftOutWhateverTheWindow) {
    TempDir dir;
    saveDamagedAtThirty(dir.file("a.rec"));
    HeaderFields bad = Series::defaultHeader();
    bad.headerCheck = 0x12345678;
    Series(kTen + 3600000, bad).blocks(2, 100).save(dir.file("left.rec"));
    for (const Format& format : kFormats) {
        if (std::string(format.name) == "mseed" && !kRectoolWritesMseed) {
            continue;
        }
        std::vector<std::string> args{"--start", "10:00:00", "--end", "10:00:15", "--salvage"};
        args.insert(args.end(), format.options.begin(), format.options.end());
        args.insert(args.end(), {"a.rec", "left.rec"});
        const RunResult result = exportRun(dir, args);
        EXPECT_EQ(result.status, 2) << format.name << "\n" << result.err;
        EXPECT_NE(result.err.find("rectool: left.rec: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("; left out\n"), std::string::npos) << result.err;
    }
}

// Over several recordings a stop at damage leaves the later ones unread:
// whole only when they begin at or after the window's end.
TEST(PartialStatus, CountsTheRecordingsAStopAtDamageLeavesUnread) {
    TempDir dir;
    saveDamagedAtThirty(dir.file("a.rec"));
    for (const auto& [start, status] :
         std::vector<std::pair<std::int64_t, int>>{{kTen + 60000, 0}, {kTen + 12000, 2}}) {
        Series(start).blocks(2, 100).save(dir.file("b.rec"));
        const RunResult result = exportRun(
            dir, {"--start", "10:00:00", "--end", "10:00:15", "-o", "out.csv", "a.rec", "b.rec"});
        EXPECT_EQ(result.status, status) << start << "\n" << result.err;
        EXPECT_TRUE(fs::exists(dir.file("out.csv")));
    }
}

}  // namespace
