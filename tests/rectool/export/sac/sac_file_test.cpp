// SAC files as the export writes them, one per channel and segment: every
// header word read back by the tests' own reader (the set ones, and
// SAC's undefined values in all others) and every sample; then through the
// field's own converters, sac2mseed and back with mseed2sac. Write
// failures, and the names of the files.

#include "rectool/export/sac/sac_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rectool/export/output_names.h"
#include "rectool/support/field_checks.h"
#include "rectool/support/field_traces.h"
#include "rectool/support/sac_reader.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using rectool::SacFileWriter;
using rectool::SacTrace;

// Either path is empty when the build found no such program; the round trip through both
// converters is then skipped.
const std::string kMseed2sac = RECTOOL_MSEED2SAC;
const std::string kSac2mseed = RECTOOL_SAC2MSEED;

// What one file should hold: the path and trace its writer was given, and in segment the start and
// samples appended to it, kept as the reference to compare with.
struct Written {
    std::string path;
    SacTrace trace;
    field::Segment segment;
};

// Each segment of each channel into its own file, block by block as the
// export hands them over.
std::vector<Written> writeSegments(const TempDir& dir, const field::Traces& traces,
                                   const std::string& location) {
    // Indexed by channel, so the traces may have at most two.
    const char* codes[] = {"HHZ", "HN1"};
    std::vector<Written> written;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        // Begins empty for each channel, so a channel's first block opens a file whatever its
        // start, and segments count from 1 again.
        std::optional<SacFileWriter> writer;
        std::int32_t segment = 0;
        std::int64_t next = 0;
        for (const field::Block& block : traces.channels[c]) {
            // Any start other than the exact end of the block before begins a file, later (a gap)
            // or earlier (an overlap).
            if (!writer || block.startMs != next) {
                // Finished before the push_back below, while written.back() still names the file
                // being closed.
                if (writer) {
                    EXPECT_TRUE(writer->finish()) << written.back().path;
                }
                ++segment;
                const SacTrace trace{"Z9",     "AB123",       location,
                                     codes[c], block.startMs, traces.sampleRate};
                const rectool::OutputFields fields{static_cast<std::int32_t>(c + 1),
                                                   segment,
                                                   block.startMs,
                                                   codes[c],
                                                   "Z9",
                                                   "AB123",
                                                   location};
                // The number 1 adds nothing to the name, so code and start time alone must keep
                // the files apart.
                const std::string path = dir.file(rectool::defaultSacName(fields, 1));
                writer = SacFileWriter::create(path, trace);
                written.push_back({path, trace, {block.startMs, {}}});
            }
            writer->append(block.samples);
            // Taken anew for each block, as push_back may move the elements of written.
            auto& samples = written.back().segment.samples;
            samples.insert(samples.end(), block.samples.begin(), block.samples.end());
            // Whole milliseconds, so the comparison above is exact: at 5 ms a sample, 1000 samples
            // from 0 give 5000, and a block at 4995 or 5005 begins a new file.
            next = block.startMs +
                   static_cast<std::int64_t>(block.samples.size()) * traces.msPerSample;
        }
        // Closes the channel's last segment. A channel without blocks would have no writer here,
        // so each needs at least one.
        EXPECT_TRUE(writer->finish()) << written.back().path;
    }
    return written;
}

using field::samplesOf;

void expectHeaderAndSamples(const Written& written, const sac::File& file) {
    SCOPED_TRACE(written.path);
    field::expectSacHeaderAndSamples(file, written.trace, written.segment.samples);
}

void expectUndefinedElsewhere(const sac::File& file, const SacTrace& trace) {
    field::expectSacUndefinedElsewhere(file, trace);
}

TEST(Sac, HoldsEveryHeaderFieldAndSampleOfEachSegment) {
    TempDir dir;
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const std::vector<Written> written = writeSegments(dir, traces, "10");
    ASSERT_EQ(written.size(), 6U);
    // Files are listed channel by channel, so the first is HHZ's earliest and the last HN1's final
    // one. Between them the start passes midnight of the new year, and the name's year and day of
    // year go from 2026.365 to 2027.001.
    EXPECT_EQ(fs::path(written[0].path).filename(), "Z9.AB123.10.HHZ.D.2026.365.235830.SAC");
    EXPECT_EQ(fs::path(written[5].path).filename(), "Z9.AB123.10.HN1.D.2027.001.000208.SAC");
    for (const Written& w : written) {
        std::string why;
        const auto file = sac::read(w.path, why);
        ASSERT_TRUE(file) << why;
        expectHeaderAndSamples(w, *file);
        expectUndefinedElsewhere(*file, w.trace);
    }
}

TEST(Sac, LeavesKholeUndefinedWithoutALocation) {
    TempDir dir;
    const std::vector<Written> written =
        writeSegments(dir, field::acrossGapOverlapAndMidnight(), "");
    for (const Written& w : written) {
        std::string why;
        const auto file = sac::read(w.path, why);
        ASSERT_TRUE(file) << why;
        expectHeaderAndSamples(w, *file);
        expectUndefinedElsewhere(*file, w.trace);
    }
}

// sac2mseed reads the files into miniSEED, and mseed2sac that back into SAC
// files of its own: the same segments, samples, times and codes.
TEST(Sac, ReadsBackThroughSac2mseedAndMseed2sac) {
    if (kSac2mseed.empty() || kMseed2sac.empty()) {
        GTEST_SKIP() << "sac2mseed or mseed2sac not found (Debian packages sac2mseed, mseed2sac)";
    }
    // Each location gets a directory of its own, so the second pass finds none of the first one's
    // files.
    for (const std::string location : {"10", ""}) {
        TempDir dir;
        const std::vector<Written> written =
            writeSegments(dir, field::acrossGapOverlapAndMidnight(), location);
        std::vector<std::string> args = {kSac2mseed, "-o", "all.mseed"};
        for (const Written& w : written) {
            // Bare names, since the converter runs inside the directory.
            args.push_back(fs::path(w.path).filename().string());
        }
        const RunResult toMseed = runProgram(args, dir.path());
        ASSERT_EQ(toMseed.status, 0) << toMseed.err;
        // mseed2sac writes into its working directory; an empty one keeps its files apart from the
        // originals, so the listing below holds its output alone.
        fs::create_directory(dir.file("back"));
        const RunResult back = runProgram({kMseed2sac, "../all.mseed"}, dir.file("back"));
        ASSERT_EQ(back.status, 0) << back.err;
        std::vector<sac::File> files;
        for (const auto& entry : fs::directory_iterator(dir.file("back"))) {
            std::string why;
            auto file = sac::read(entry.path().string(), why);
            ASSERT_TRUE(file) << why;
            files.push_back(std::move(*file));
        }
        // Equal counts show that no segment was joined to another or split on the way.
        ASSERT_EQ(files.size(), written.size());
        for (const Written& w : written) {
            // A directory is listed in no set order, so files are matched by channel and start
            // time.
            const auto file = std::find_if(files.begin(), files.end(), [&](const sac::File& f) {
                return f.field(sac::KCMPNM) == w.trace.channel && f.startMs() == w.trace.startMs;
            });
            ASSERT_NE(file, files.end()) << w.path;
            EXPECT_EQ(file->field(sac::KNETWK), "Z9");
            EXPECT_EQ(file->field(sac::KSTNM), "AB123");
            // An empty location comes back as -12345, SAC's mark for an undefined text.
            EXPECT_EQ(file->field(sac::KHOLE), location.empty() ? "-12345" : location);
            // 0.005 has no exact float, so the expected value is rounded to float in the same way
            // before comparing.
            EXPECT_EQ(file->floats[sac::DELTA], static_cast<float>(1.0 / 200));
            EXPECT_TRUE(samplesOf(*file) == w.segment.samples) << w.path;
        }
    }
}

TEST(Sac, AnEmptySegmentHasNoExtremes) {
    TempDir dir;
    SacFileWriter writer =
        SacFileWriter::create(dir.file("empty.sac"), {"XX", "STA", "", "HH1", 0, 100});
    ASSERT_TRUE(writer.finish());
    std::string why;
    const auto file = sac::read(dir.file("empty.sac"), why);
    ASSERT_TRUE(file) << why;
    EXPECT_EQ(file->ints[sac::NPTS], 0);
    // With no samples the end stays at 0; counting back one interval from the start would give
    // -0.01 at 100 per second.
    EXPECT_EQ(file->floats[sac::E], 0.0F);
    EXPECT_EQ(file->floats[sac::DEPMIN], sac::kUndefinedFloat);
    EXPECT_EQ(file->floats[sac::DEPMAX], sac::kUndefinedFloat);
    EXPECT_EQ(file->floats[sac::DEPMEN], sac::kUndefinedFloat);
    EXPECT_EQ(file->startMs(), 0);
}

TEST(Sac, KeepsTheFirstFailure) {
    const std::vector<std::int16_t> samples(50000, 3);
    // /dev/full opens normally but refuses every write with ENOSPC. The second append must leave
    // that error in place for finish to report.
    SacFileWriter full = SacFileWriter::create("/dev/full", {"XX", "STA", "", "HH1", 0, 100});
    full.append(samples);
    full.append(samples);
    EXPECT_FALSE(full.finish());
    EXPECT_EQ(full.error(), ENOSPC);

    TempDir dir;
    // create returns a writer even when the file cannot be opened. Appending to it must neither
    // replace ENOENT nor make the missing directories.
    SacFileWriter missing =
        SacFileWriter::create(dir.file("no/such/dir.sac"), {"XX", "STA", "", "HH1", 0, 100});
    EXPECT_FALSE(missing.ok());
    missing.append(samples);
    EXPECT_FALSE(missing.finish());
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(fs::exists(dir.file("no")));
}

// A pipe cannot take the header at the end.
TEST(Sac, RefusesToEndInAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Opening the descriptor's path gives the writer its own handle on the pipe, so create must
    // come before ends[1] is closed. The read end stays open until after finish; without a reader,
    // writing would fail as a broken pipe instead of with ESPIPE, the error of a seek.
    SacFileWriter writer = SacFileWriter::create("/dev/fd/" + std::to_string(ends[1]),
                                                 {"XX", "STA", "", "HH1", 0, 100});
    close(ends[1]);
    const std::vector<std::int16_t> samples(10, 3);
    writer.append(samples);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.error(), ESPIPE);
    close(ends[0]);
}

// A pattern that does not parse fails the test but yields an empty literal, so the caller can go
// on.
rectool::NamePattern patternOf(const std::string& text) {
    std::string why;
    const auto pattern = rectool::parseOutputPattern(text, why);
    EXPECT_TRUE(pattern) << why;
    return pattern.value_or(rectool::NamePattern::literal(""));
}

TEST(SacNames, PatternsNameOneFilePerChannelAndSegment) {
    // Channel 3, segment 2. The start is 2027-01-01 plus 37 days and 3723 s, that is
    // 2027-02-07T01:02:03Z, day 038.
    const rectool::OutputFields fields{
        3, 2, 1798761600000 + 37 * std::int64_t{86400000} + 3723000, "BHZ", "Z9", "AB123", ""};
    // Doubled braces stand for literal ones, so {{{code}}} gives {BHZ}; the empty location leaves
    // two dots in a row.
    EXPECT_EQ(rectool::expandPattern(
                  patternOf("{{{code}}}/{channel}-{segment}-{start}.{network}.{station}."
                            "{location}.{quality}.{year}.{doy}.{month}.{day}.{hour}.sac"),
                  fields),
              "{BHZ}/3-2-20270207T010203.000Z.Z9.AB123..D.2027.038.02.07.01.sac");
    EXPECT_EQ(rectool::defaultSacName(fields, 1), "Z9.AB123..BHZ.D.2027.038.010203.SAC");
    EXPECT_EQ(rectool::defaultSacName(fields, 3), "Z9.AB123..BHZ.D.2027.038.010203.3.SAC");
    // An empty answer means that the pattern will do for that many channels. One channel needs no
    // {code} or {channel}, but {segment} or {start} is required even then.
    EXPECT_EQ(rectool::sacPatternProblem(patternOf("ch{channel}-{start}.sac"), 8), "");
    EXPECT_EQ(rectool::sacPatternProblem(patternOf("{segment}.sac"), 1), "");
    EXPECT_EQ(rectool::sacPatternProblem(patternOf("{segment}.sac"), 2),
              "--output-pattern must hold {code} or {channel} for several channels of SAC files");
    EXPECT_EQ(rectool::sacPatternProblem(patternOf("{code}.sac"), 1),
              "--output-pattern must hold {segment} or {start}: a SAC file holds one segment");
    std::string why;
    EXPECT_FALSE(rectool::parseOutputPattern("{station}/{foo}.sac", why));
    EXPECT_EQ(why,
              "--output-pattern {station}/{foo}.sac: {foo} is no placeholder; the known ones are "
              "{channel}, {code}, {network}, {station}, {location}, {quality}, {segment}, "
              "{start}, {year}, {doy}, {month}, {day}, {hour}");
}

}  // namespace
