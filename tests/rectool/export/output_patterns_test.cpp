// export's --output-pattern in every format: the codes and the date's
// placeholders, the folders a name asks for, one miniSEED file per
// channel, per segment or per day with its records cut at midnight (the
// same records as the archive's day files), and the names of csv and txt.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rectool/support/archive_recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/dir_snapshot.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace archive;

// Runs in the temporary folder, so the relative names in args, patterns and recordings alike,
// resolve there. The copy puts the command and its switch before the caller's arguments.
RunResult exportRun(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"export", "--no-progress"};
    all.insert(all.end(), args.begin(), args.end());
    return runRectool(all, dir.path());
}

TEST(OutputPatterns, GiveMseedDayFilesCutAtMidnightAsTheArchiveWritesThem) {
    TempDir dir;
    // Ten minutes on either side of midnight, so the export has to cut its channels into files of
    // two days.
    saveSpan(dir.file("night.rec"), kDay2 - 10 * kMinute, kDay2 + 10 * kMinute);
    // The pattern spells out the archive's own layout of folders and names, which is what lets the
    // two trees be compared as they stand.
    const RunResult run =
        exportRun(dir, {"--format", "mseed", "--output-pattern",
                        "E/{year}/{network}/{station}/{code}.{quality}/"
                        "{network}.{station}.{location}.{code}.{quality}.{year}.{doy}",
                        "night.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(archiveRun(dir.path(), {"A", "night.rec"}).status, 0);
    EXPECT_EQ(dayFiles(dir.file("E")), dayFiles(dir.file("A")));
    // Agreement with the archive would not show a cut that both miss, so the records of the first
    // day are also held to end before midnight itself.
    for (std::int32_t c = 1; c <= kChannels; ++c) {
        for (const RecordSpan& span : recordSpans(dir.file("E/" + dayFile(c, kDay1)))) {
            EXPECT_LT(span.last, kDay2);
        }
    }
}

TEST(OutputPatterns, GiveMseedFilesPerChannelAndSegment) {
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    // One minute each with a minute between them: the gap makes the second recording segment 2 of
    // the same export.
    saveSpan(dir.file("a.rec"), ten, ten + kMinute);
    saveSpan(dir.file("b.rec"), ten + 2 * kMinute, ten + 3 * kMinute);
    const RunResult run =
        exportRun(dir, {"--format", "mseed", "--channels", "2,3", "--output-pattern",
                        "{code}-{segment}-{start}.mseed", "a.rec", "b.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".mseed") {
            names.push_back(entry.path().filename().string());
            // 60 s at 10 samples per second.
            EXPECT_EQ(samplesIn(entry.path().string()), 600) << names.back();
        }
    }
    // A directory is iterated in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "BH2-1-20251201T100000.000Z.mseed", "BH2-2-20251201T100200.000Z.mseed",
                         "BH3-1-20251201T100000.000Z.mseed", "BH3-2-20251201T100200.000Z.mseed"}));
}

TEST(OutputPatterns, NameTablesAndTxtFilesByCodesAndDateInFoldersMadeForThem) {
    TempDir dir;
    saveSpan(dir.file("ten.rec"), kDay1 + 10 * kHour, kDay1 + 10 * kHour + kMinute);
    // The date and {hour} stand in a folder's name here, and none of these folders exists before
    // the run.
    const RunResult csv =
        exportRun(dir, {"--station", "KW03", "--output-pattern",
                        "t/{station}/{year}-{month}-{day}T{hour}/{code}.csv", "ten.rec"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    for (const char* code : {"BH1", "BH2", "BH3"}) {
        EXPECT_TRUE(
            fs::is_regular_file(dir.file(std::string("t/KW03/2025-12-01T10/") + code + ".csv")))
            << code;
    }
    const RunResult txt =
        exportRun(dir, {"--format", "txt", "--channels", "2", "--network", "7A", "--output-pattern",
                        "x/{network}.{doy}.{channel}.txt", "ten.rec"});
    EXPECT_EQ(txt.status, 0) << txt.err;
    // 335 is 1 December: 334 days of a common year come before it. {channel} gives the plain
    // number 2, where {code} would give a code such as BH2.
    EXPECT_TRUE(fs::is_regular_file(dir.file("x/7A.335.2.txt")));
    // -o names its file, braces and all.
    const RunResult plain = exportRun(dir, {"-o", "n/{x}.csv", "ten.rec"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(fs::is_regular_file(dir.file("n/{x}.csv")));
}

}  // namespace
