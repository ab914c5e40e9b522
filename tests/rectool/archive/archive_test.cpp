// rectool archive end to end: day files of a recording across midnight read
// back by the field's mseed2sac, re-runs that add nothing, overlapping
// inputs in either order, merging into a day file that holds other hours,
// conflicts with and without --replace, the same-time tolerance, a foreign
// day file, other layouts and the refusals of codes and layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/support/archive_recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using namespace archive;

// Runs the archive command on small generated recordings and checks its exit status, its report
// and the bytes or samples of the day files it leaves. Most tests follow one path: saveSpan writes
// recordings into a temporary folder, archiveRun archives them under a root such as A, and the
// result is compared with a snapshot taken earlier, with expectedSamples or with the csv export.
// Order matters within a test, since later runs build on the root that earlier ones filled. Status
// 0 stands for success, 1 for a refusal and 2 for conflicts in which archived values were kept.
const std::string kMseed2sac = RECTOOL_MSEED2SAC;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper, and the test would go on.
#define SKIP_WITHOUT_MSEED2SAC()                                          \
    if (kMseed2sac.empty()) {                                             \
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)"; \
    }

// Ten minutes on either side of midnight give 6000 samples for each channel and day, at one sample
// per 100 ms.
constexpr std::int64_t kBeforeMidnight = kDay2 - 10 * kMinute;
constexpr std::int64_t kAfterMidnight = kDay2 + 10 * kMinute;

// The line for one day file under root A, in a run without --replace; a replacing run adds a count
// of replaced samples, which this does not build.
std::string reportLine(std::int32_t channel, std::int64_t day, std::int64_t added,
                       std::int64_t present, std::int64_t conflicts = 0) {
    return "A/" + dayFile(channel, day) + ": " + std::to_string(added) + " samples added, " +
           std::to_string(present) + " already present, " + std::to_string(conflicts) +
           " in conflict\n";
}

// The report of a run over the 20 minutes across midnight.
std::string acrossMidnightReport(std::int64_t added, std::int64_t present) {
    std::string report;
    // The report goes by day first and by channel within the day, so the loops must stay nested
    // this way round.
    for (const std::int64_t day : {kDay1, kDay2}) {
        for (std::int32_t c = 1; c <= kChannels; ++c) {
            report += reportLine(c, day, added, present);
        }
    }
    // Two days of three channels make six files, so 6000 added in each gives a total of 36000.
    return report + "6 day files: " + std::to_string(6 * added) + " samples added, " +
           std::to_string(6 * present) + " already present, 0 in conflict\n";
}

// Checks the archive against a second way out of the same recording, the csv export, so that the
// expected values do not come from the archive code. The export is read into one map per channel,
// and each map is then cut at midnight.
TEST(ArchiveAcrossMidnight, GivesDayFilesThatMseed2sacReadsAsTheCsvExportGivesThem) {
    SKIP_WITHOUT_MSEED2SAC();
    TempDir dir;
    saveSpan(dir.file("night.rec"), kBeforeMidnight, kAfterMidnight);
    const RunResult run = archiveRun(dir.path(), {"A", "night.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, acrossMidnightReport(6000, 0));
    // The export's csv, row by row, as the reference.
    const RunResult csv = runRectool({"export", "--no-progress", "night.rec"}, dir.path());
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<Samples> exported(kChannels);
    std::istringstream rows(csv.out);
    std::string row;
    // Drops the heading row.
    std::getline(rows, row);
    std::int64_t t = kBeforeMidnight;
    // The time is counted up from the recording's start, not read from the row, so a missing or
    // extra row shows in the check of t after the loop.
    for (; std::getline(rows, row); t += kMsPerSample) {
        std::istringstream cells(row);
        std::string cell;
        // Drops the row's first cell; the channels' values follow it.
        std::getline(cells, cell, ',');
        for (std::int32_t c = 0; c < kChannels; ++c) {
            std::getline(cells, cell, ',');
            exported[static_cast<std::size_t>(c)][t] = std::stoi(cell);
        }
    }
    // Holds only if there were 12000 rows, which is 20 minutes at 100 ms.
    EXPECT_EQ(t, kAfterMidnight);
    for (std::int32_t c = 1; c <= kChannels; ++c) {
        const Samples& all = exported[static_cast<std::size_t>(c - 1)];
        const Samples day1 = readDayFile(dir.file("A/" + dayFile(c, kDay1)));
        const Samples day2 = readDayFile(dir.file("A/" + dayFile(c, kDay2)));
        // lower_bound gives the first sample at or after midnight, so a sample exactly at kDay2
        // belongs to the second day and not to the first.
        EXPECT_EQ(day1, Samples(all.begin(), all.lower_bound(kDay2))) << "channel " << c;
        EXPECT_EQ(day2, Samples(all.lower_bound(kDay2), all.end())) << "channel " << c;
        // Must come before the next two checks, which read the last and first element and may not
        // do so on an empty map.
        ASSERT_FALSE(day1.empty() || day2.empty());
        // The last sample of the first day is at 23:59:59.900.
        EXPECT_EQ(day1.rbegin()->first, kDay2 - kMsPerSample);
        EXPECT_EQ(day2.begin()->first, kDay2);
        // No record of either file runs past its midnight.
        for (const RecordSpan& span : recordSpans(dir.file("A/" + dayFile(c, kDay1)))) {
            EXPECT_LT(span.last, kDay2);
        }
        for (const RecordSpan& span : recordSpans(dir.file("A/" + dayFile(c, kDay2)))) {
            EXPECT_GE(span.first, kDay2);
        }
    }
}

TEST(ArchiveRerun, LeavesEveryFileByteForByteAndAddsNothing) {
    TempDir dir;
    saveSpan(dir.file("night.rec"), kBeforeMidnight, kAfterMidnight);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "night.rec"}).status, 0);
    const DirSnapshot first = snapshot(dir.file("A"));
    const RunResult again = archiveRun(dir.path(), {"A", "night.rec"});
    EXPECT_EQ(again.status, 0) << again.err;
    // The 6000 samples of each file are now all counted as present and none as added.
    EXPECT_EQ(again.out, acrossMidnightReport(0, 6000));
    EXPECT_EQ(snapshot(dir.file("A")), first);
}

// Two recordings that share the minutes around midnight, as yesterday's
// and today's files of a recorder that was restarted.
TEST(ArchiveOverlappingInputs, GiveOneArchiveInEitherOrderAndTheSameSamplesRunByRun) {
    SKIP_WITHOUT_MSEED2SAC();
    TempDir dir;
    // Each recording lasts 15 minutes and the two share the ten around midnight. Over three
    // channels that is 54000 samples read, of which 36000 are distinct and 18000 come a second
    // time.
    saveSpan(dir.file("evening.rec"), kBeforeMidnight, kDay2 + 5 * kMinute);
    saveSpan(dir.file("morning.rec"), kDay2 - 5 * kMinute, kAfterMidnight);
    const RunResult forward = archiveRun(dir.path(), {"A", "evening.rec", "morning.rec"});
    EXPECT_EQ(forward.status, 0) << forward.err;
    const RunResult backward = archiveRun(dir.path(), {"B", "morning.rec", "evening.rec"});
    EXPECT_EQ(backward.status, 0) << backward.err;
    // Within one run the order of the arguments may not show even in the bytes.
    EXPECT_EQ(snapshot(dir.file("A")), snapshot(dir.file("B")));
    // The overlap's samples are compared, not archived twice.
    EXPECT_NE(forward.out.find("6 day files: 36000 samples added, 18000 already present"),
              std::string::npos)
        << forward.out;
    // The later recording goes in first, so the second run has to put earlier samples in front of
    // those already archived. C is then held to the same samples as A, not to the same bytes.
    ASSERT_EQ(archiveRun(dir.path(), {"C", "morning.rec"}).status, 0);
    ASSERT_EQ(archiveRun(dir.path(), {"C", "evening.rec"}).status, 0);
    for (std::int32_t c = 1; c <= kChannels; ++c) {
        for (const std::int64_t day : {kDay1, kDay2}) {
            const Samples samples = readDayFile(dir.file("C/" + dayFile(c, day)));
            EXPECT_EQ(samples, readDayFile(dir.file("A/" + dayFile(c, day))));
            // Cuts the 20 minutes to the day at hand: for kDay1 the bounds become kBeforeMidnight
            // and kDay2, for kDay2 they become kDay2 and kAfterMidnight. 86400000 is a day in
            // milliseconds.
            EXPECT_EQ(samples, expectedSamples(c, std::max(day, kBeforeMidnight),
                                               std::min(day + 86400000, kAfterMidnight)));
        }
    }
}

TEST(ArchiveMerge, PutsNewHoursIntoADayFileInTimeOrderKeepingTheRecordsBefore) {
    SKIP_WITHOUT_MSEED2SAC();
    TempDir dir;
    const std::int64_t eight = kDay1 + 8 * kHour;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("eight.rec"), eight, eight + 10 * kMinute);
    saveSpan(dir.file("ten.rec"), ten, ten + 10 * kMinute);
    // Archived last although it lies between the other two, so its records must go into the middle
    // of the file.
    saveSpan(dir.file("nine.rec"), eight + kHour, eight + kHour + 10 * kMinute);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "eight.rec", "ten.rec"}).status, 0);
    const std::string path = dir.file("A/" + dayFile(2, kDay1));
    const std::vector<std::uint8_t> before = readFile(path);
    // Taken before the merge, because the file is rewritten and these spans tell how many of its
    // first records must survive.
    const std::vector<RecordSpan> spansBefore = recordSpans(path);
    const RunResult run = archiveRun(dir.path(), {"A", "nine.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(reportLine(2, kDay1, 6000, 0)), std::string::npos) << run.out;
    Samples expected = expectedSamples(2, eight, eight + 10 * kMinute);
    // merge keeps the map ordered by time, so the three spans compare with the file whatever order
    // they are added in.
    expected.merge(expectedSamples(2, eight + kHour, eight + kHour + 10 * kMinute));
    expected.merge(expectedSamples(2, ten, ten + 10 * kMinute));
    EXPECT_EQ(readDayFile(path), expected);
    // The records of 08:00 stay as they were; all are in time order.
    const std::vector<std::uint8_t> after = readFile(path);
    std::size_t eightRecords = 0;
    // The old file holds only the spans of 08:00 and 10:00, so the records that start before ten
    // are those of 08:00.
    while (eightRecords < spansBefore.size() && spansBefore[eightRecords].first < ten) {
        ++eightRecords;
    }
    // Rests on records of a fixed 4096 bytes; with another record length this would compare the
    // wrong stretch.
    const std::size_t eightBytes = eightRecords * 4096;
    // std::equal below reads this many bytes from the new file without checking its end, so a
    // shorter file has to stop the test here.
    ASSERT_GE(after.size(), eightBytes);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(eightBytes),
                           after.begin()));
    const std::vector<RecordSpan> spans = recordSpans(path);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // Strictly greater, so that records neither overlap nor repeat a sample.
        EXPECT_GT(spans[i].first, spans[i - 1].last);
    }
}

// Differs from valueAt on channel 3 only, for 3000 ms from 10:02:00. At 100 ms a sample that is 30
// samples, the last at 10:02:02.900, which are the count and the end the conflict reports name.
std::int16_t otherValueAt(std::int64_t t, std::int32_t channel) {
    const std::int64_t from = kDay1 + 10 * kHour + 2 * kMinute;
    return channel == 3 && t >= from && t < from + 3000 ? std::int16_t{7} : valueAt(t, channel);
}

TEST(ArchiveConflict, KeepsTheArchivedValuesWithStatus2AndReplacesThemOnRequest) {
    SKIP_WITHOUT_MSEED2SAC();
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("first.rec"), ten, ten + 5 * kMinute);
    saveSpan(dir.file("second.rec"), ten, ten + 5 * kMinute, otherValueAt);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "first.rec"}).status, 0);
    const DirSnapshot archived = snapshot(dir.file("A"));
    const RunResult kept = archiveRun(dir.path(), {"A", "second.rec"});
    // Status 2 although the run finished: some of the new values were left out. Five minutes are
    // 3000 samples a channel, and channel 3 splits them into 2970 equal and 30 in conflict.
    EXPECT_EQ(kept.status, 2) << kept.err;
    EXPECT_EQ(kept.out,
              reportLine(1, kDay1, 0, 3000) + reportLine(2, kDay1, 0, 3000) +
                  reportLine(3, kDay1, 0, 2970, 30) +
                  "  conflict: BH3 from 2025-12-01T10:02:00.000Z to 2025-12-01T10:02:02.900Z, 30 "
                  "samples kept as archived, the new values left out\n"
                  "3 day files: 0 samples added, 8970 already present, 30 in conflict\n");
    EXPECT_EQ(snapshot(dir.file("A")), archived);

    const RunResult replaced = archiveRun(dir.path(), {"A", "--replace", "second.rec"});
    // With --replace nothing is left out, so the status is 0, while the 30 samples still count as
    // conflicts next to the 30 replaced.
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.out.find("A/" + dayFile(3, kDay1) +
                                ": 0 samples added, 2970 already present, 30 in conflict, 30 "
                                "replaced\n  conflict: BH3 from 2025-12-01T10:02:00.000Z to "
                                "2025-12-01T10:02:02.900Z, 30 samples given the new values"),
              std::string::npos)
        << replaced.out;
    EXPECT_EQ(readDayFile(dir.file("A/" + dayFile(3, kDay1))),
              expectedSamples(3, ten, ten + 5 * kMinute, otherValueAt));
    // The snapshot keeps each file's bytes as a string under its path below the root, hence the
    // conversion before comparing. Channel 1 had no conflict, so replacing may not change its
    // file.
    const std::vector<std::uint8_t> untouched = readFile(dir.file("A/" + dayFile(1, kDay1)));
    EXPECT_EQ(std::string(untouched.begin(), untouched.end()), archived.at(dayFile(1, kDay1)));

    // Within one run, the first recording in timeline order is archived.
    const RunResult once = archiveRun(dir.path(), {"C", "second.rec", "first.rec"});
    // Conflicts between two inputs of one run count like those with the archive: 9000 samples are
    // added from one recording, and the other gives 8970 equal and 30 that differ.
    EXPECT_EQ(once.status, 2);
    EXPECT_NE(
        once.out.find("3 day files: 9000 samples added, 8970 already present, 30 in conflict"),
        std::string::npos)
        << once.out;
    // The values are those of first.rec, though second.rec was named first on the command line, so
    // the order of the arguments does not decide.
    EXPECT_EQ(readDayFile(dir.file("C/" + dayFile(3, kDay1))),
              expectedSamples(3, ten, ten + 5 * kMinute));
}

// Samples within half an interval of archived ones, either way, are the
// same samples: a clock a little off gives nothing new.
TEST(ArchiveSameTime, TakesSamplesWithinHalfAnIntervalAsTheArchivedOnes) {
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("on.rec"), ten, ten + kMinute);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "--channels", "1", "on.rec"}).status, 0);
    const DirSnapshot archived = snapshot(dir.file("A"));
    // Shifts of 50 ms and -50 ms, the very edge of the tolerance. The shifted span runs from
    // second 1 to second 59, so that no sample falls outside the archived minute and counts as
    // new.
    for (const std::int64_t shift : {kMsPerSample / 2, -kMsPerSample / 2}) {
        // The values of the archived instants that the shifted ones meet.
        saveSpan(dir.file("shifted.rec"), ten + 1000 + shift, ten + 59000 + shift,
                 [](std::int64_t t, std::int32_t channel) {
                     // Rounds up to the next archived instant: ten + 1050 takes the value of ten +
                     // 1100, and ten + 950 that of ten + 1000. With the value of the neighbour on
                     // the other side, the samples could meet as conflicts.
                     return valueAt((t + kMsPerSample / 2) / kMsPerSample * kMsPerSample, channel);
                 });
        const RunResult run = archiveRun(dir.path(), {"A", "--channels", "1", "shifted.rec"});
        EXPECT_EQ(run.status, 0) << shift;
        // 58 seconds make 580 samples, all of them matched.
        EXPECT_NE(run.out.find("1 day file: 0 samples added, 580 already present"),
                  std::string::npos)
            << shift << "\n"
            << run.out;
        EXPECT_EQ(snapshot(dir.file("A")), archived);
    }
}

TEST(ArchiveForeignDayFile, IsRefusedByNameAndLeftAsItIs) {
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("ten.rec"), ten, ten + kMinute);
    // Only channel 1 is archived here, so the places of channels 2 and 3 are still free for the
    // wrong files.
    ASSERT_EQ(archiveRun(dir.path(), {"A", "--channels", "1", "ten.rec"}).status, 0);
    // Channel 1's day file where channel 2's belongs, and text where 3's does.
    fs::create_directories(dir.file("A/" + fs::path(dayFile(2, kDay1)).parent_path().string()));
    fs::create_directories(dir.file("A/" + fs::path(dayFile(3, kDay1)).parent_path().string()));
    fs::copy_file(dir.file("A/" + dayFile(1, kDay1)), dir.file("A/" + dayFile(2, kDay1)));
    writeFile(dir.file("A/" + dayFile(3, kDay1)), std::vector<std::uint8_t>{'n', 'o', '\n'});
    const DirSnapshot before = dayFiles(dir.file("A"));
    // This run covers all three channels. The two bad files are both named in the error output and
    // make the status 1, but channel 1 is still handled and reported.
    const RunResult run = archiveRun(dir.path(), {"A", "ten.rec"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rectool: A/" + dayFile(2, kDay1) +
                           ": not a day file of this channel: the record at offset 0 is not of "
                           "this file: it holds XX.STA..BH1, not XX.STA..BH2; it is left as it "
                           "is\nrectool: A/" +
                           dayFile(3, kDay1) +
                           ": not a day file of this channel: no miniSEED record at offset 0; it "
                           "is left as it is\n");
    // The totals count only the file that was accepted.
    EXPECT_EQ(run.out, reportLine(1, kDay1, 0, 600) +
                           "1 day file: 0 samples added, 600 already present, 0 in conflict\n");
    EXPECT_EQ(dayFiles(dir.file("A")), before);
}

TEST(ArchiveLayout, CutsFilesAtTheHoursOfAnHourlyLayoutAndMakesItsFolders) {
    TempDir dir;
    // One minute on either side of 10:00, so each hourly file gets 600 samples.
    saveSpan(dir.file("hour.rec"), kDay1 + 10 * kHour - kMinute, kDay1 + 10 * kHour + kMinute);
    // Doubled braces stand for a single one, so {{x}} becomes {x} in the folder's name. The
    // location is empty here and leaves nothing after the h. None of the folders, the root's
    // parents included, exist beforehand.
    const RunResult run = archiveRun(
        dir.path(), {"A/deep/er", "--channels", "2", "--layout",
                     "{network}-{{x}}/{year}{month}{day}/{channel}.{hour}h{location}", "hour.rec"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "A/deep/er/XX-{x}/20251201/BH2.09h: 600 samples added, 0 already present, 0 in "
              "conflict\n"
              "A/deep/er/XX-{x}/20251201/BH2.10h: 600 samples added, 0 already present, 0 in "
              "conflict\n"
              "2 day files: 1200 samples added, 0 already present, 0 in conflict\n");
    for (const char* name : {"09h", "10h"}) {
        const auto spans =
            recordSpans(dir.file(std::string("A/deep/er/XX-{x}/20251201/BH2.") + name));
        ASSERT_FALSE(spans.empty());
        // The second character tells the names apart: 9 in "09h", 0 in "10h".
        const std::int64_t hour = kDay1 + (name[1] == '9' ? 9 : 10) * kHour;
        EXPECT_GE(spans.front().first, hour);
        EXPECT_LT(spans.back().last, hour + kHour);
    }
}

TEST(ArchiveRefusals, RefuseCodesThatMakePathsAndLayoutsBeforeWritingAnything) {
    TempDir dir;
    saveSpan(dir.file("ten.rec"), kDay1 + 10 * kHour, kDay1 + 10 * kHour + kMinute);
    struct Case {
        std::vector<std::string> args;
        // How the error goes on right after "rectool: ". The first three cases give only the
        // option's name and leave the rest of the message open.
        std::string message;
    };
    const char* known =
        "the known ones are {network}, {station}, {location}, {channel}, {year}, {doy}, "
        "{month}, {day}, {hour}, {quality}";
    const std::vector<Case> cases = {
        {{"--station", "A/B"}, "--station"},
        {{"--network", ".."}, "--network"},
        {{"--location", "/"}, "--location"},
        {{"--layout", "{year}/{station}/{channel}.{doy}.{foo}"},
         std::string("--layout {year}/{station}/{channel}.{doy}.{foo}: {foo} is no placeholder; ") +
             known},
        {{"--layout", "{year}/{channel}.{month}"},
         "--layout {year}/{channel}.{month}: a layout must hold {year}, {channel}, and {doy} or "
         "{month} with {day}, so that each file holds one channel's day or less"},
        {{"--layout", "/{year}/{channel}.{doy}"},
         "--layout /{year}/{channel}.{doy}: a layout is a path under the archive's root, not an "
         "absolute one"},
        {{"--layout", "{year}/../{channel}.{doy}"},
         "--layout {year}/../{channel}.{doy}: a layout may not hold an empty folder, . or .."},
        {{"--layout", "{year}/{location}/{channel}.{doy}"},
         "the layout {year}/{location}/{channel}.{doy} makes a folder without a name of these "
         "codes (an empty location?)"},
        {{"--layout", "{year}/{channel}.{doy"},
         "--layout {year}/{channel}.{doy: a { is not closed; write {{ for a brace"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"A"};
        // The case's options go between the root and a recording that is in order, so the option
        // is the only reason to refuse.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("ten.rec");
        const RunResult run = archiveRun(dir.path(), args);
        EXPECT_EQ(run.status, 1) << c.args[1];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("rectool: " + c.message), std::string::npos) << run.err;
        // One line break means one message: the run stops at the refusal and adds nothing after
        // it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The root itself may not exist, so the check must come before any folder is made.
        EXPECT_FALSE(fs::exists(dir.file("A"))) << c.args[1];
    }
    // A recording where a day file belongs.
    fs::create_directories(dir.file("R/" + fs::path(dayFile(1, kDay1)).parent_path().string()));
    // The recording sits at the very path its own samples would be archived to. Writing the day
    // file would replace the input, so the run has to notice that the two are one file.
    fs::copy_file(dir.file("ten.rec"), dir.file("R/" + dayFile(1, kDay1)));
    const RunResult inside =
        archiveRun(dir.path(), {"R", "--channels", "1", "R/" + dayFile(1, kDay1)});
    EXPECT_EQ(inside.status, 1);
    EXPECT_EQ(inside.err, "rectool: R/" + dayFile(1, kDay1) +
                              ": is a recording this run reads; it is left as it is\n");
    EXPECT_EQ(readFile(dir.file("R/" + dayFile(1, kDay1))), readFile(dir.file("ten.rec")));
    // A root that is a recording.
    const RunResult root = archiveRun(dir.path(), {"ten.rec", "ten.rec"});
    // The root is an existing plain file, so no folder can be made under it.
    EXPECT_EQ(root.status, 1);
    EXPECT_EQ(root.err, "rectool: ten.rec: the archive's root is not a folder\n");
}

// More samples than one piece packs: the records are the same when packed
// as they came, on any number of threads, and when merged into a day file
// that is there already (empty).
TEST(ArchivePacking, GivesTheSameBytesAsItComesOnAnyThreadsAndMerged) {
    TempDir dir;
    HeaderFields header;
    header.sampleRate = 1000;
    header.samplesPerSecond = 1000;
    header.numChannels = 1;
    RecordingWriter writer(header);
    const std::int64_t ten = kDay1 + 10 * kHour;
    // 125 blocks of 12000 samples at 1000 a second are 1500000 samples, or 25 minutes without a
    // gap, since each block starts 12 seconds after the one before.
    for (std::int64_t block = 0; block < 125; ++block) {
        std::vector<std::int16_t> samples(12000);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Needs 64 bits: the index reaches 1499999 and its square about 2.25 million million.
            // The remainder less 1500 lies between -1500 and 1500, so it fits a 16-bit sample.
            const auto at = static_cast<std::int64_t>(i) + block * 12000;
            samples[i] = static_cast<std::int16_t>((at * at / 7) % 3001 - 1500);
        }
        const std::int64_t start = ten + block * 12000;
        // The start is in milliseconds since 1970, too large for 32 bits. The block takes it as
        // milliseconds into the day and as whole seconds, which both fit.
        writer.block({static_cast<std::uint32_t>(start % 86400000),
                      static_cast<std::uint32_t>(start / 1000)},
                     samples);
    }
    writer.save(dir.file("fast.rec"));
    // Written out because the channel is FH1 here, not one of the BH channels of the other tests.
    // Day 335 is 1 December, after the 334 days of the first eleven months.
    const std::string day = "2025/XX/STA/FH1.D/XX.STA..FH1.D.2025.335";
    const RunResult first = archiveRun(dir.path(), {"A", "--threads", "1", "fast.rec"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(archiveRun(dir.path(), {"B", "--threads", "8", "fast.rec"}).status, 0);
    fs::create_directories(dir.file("C/" + fs::path(day).parent_path().string()));
    // A day file of zero bytes is accepted as one that holds nothing yet, unlike the text file
    // refused in the foreign file test.
    writeFile(dir.file("C/" + day), std::vector<std::uint8_t>{});
    const RunResult merged = archiveRun(dir.path(), {"C", "fast.rec"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "C/" + day +
                              ": 1500000 samples added, 0 already present, 0 in conflict\n"
                              "1 day file: 1500000 samples added, 0 already present, 0 in "
                              "conflict\n");
    const std::vector<std::uint8_t> packed = readFile(dir.file("A/" + day));
    EXPECT_EQ(readFile(dir.file("B/" + day)), packed);
    EXPECT_EQ(readFile(dir.file("C/" + day)), packed);
    // Equal files could all lack the same samples, so the number is checked as well.
    EXPECT_EQ(samplesIn(dir.file("A/" + day)), 1500000);
}

TEST(ArchiveJson, GivesTheReportAsOneDocument) {
    TempDir dir;
    const std::int64_t ten = kDay1 + 10 * kHour;
    saveSpan(dir.file("first.rec"), ten, ten + 5 * kMinute);
    saveSpan(dir.file("second.rec"), ten, ten + 5 * kMinute, otherValueAt);
    ASSERT_EQ(archiveRun(dir.path(), {"A", "--channels", "3", "first.rec"}).status, 0);
    // Repeats the channel 3 conflict with --json, without --replace, so the archived values stay
    // and "written" is false.
    const RunResult run = archiveRun(dir.path(), {"A", "--channels", "3", "--json", "second.rec"});
    EXPECT_EQ(run.status, 2);
    // Compared as text, so the order of the keys, the indentation and the final line break are
    // fixed as well. The "status" inside the document must agree with the exit status.
    EXPECT_EQ(run.out, R"({
  "day_files": [
    {
      "path": "A/2025/XX/STA/BH3.D/XX.STA..BH3.D.2025.335",
      "channel": "BH3",
      "added": 0,
      "present": 2970,
      "conflicts": 30,
      "replaced": 0,
      "written": false,
      "conflict_spans": [
        {
          "start": "2025-12-01T10:02:00.000Z",
          "end": "2025-12-01T10:02:02.900Z",
          "samples": 30
        }
      ]
    }
  ],
  "totals": {
    "day_files": 1,
    "added": 0,
    "present": 2970,
    "conflicts": 30,
    "replaced": 0
  },
  "status": 2
}
)");
}

}  // namespace
