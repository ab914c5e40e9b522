// `rectool export --format mseed` and `--format sac` end to end: the real
// binary on recordings of the tests' own writer, its outputs read back by
// the field's own converters (mseed2sac reads miniSEED, sac2mseed SAC) and
// by the tests' own SAC reader, across a gap, an overlap, midnight and a
// damaged block; its reports, which are those of csv; its refusals, each
// with its message and status 1 and nothing written; and the rule that no
// two outputs of a run share a name and none is the recording.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "rectool/support/field_checks.h"
#include "rectool/support/field_traces.h"
#include "rectool/support/readme_session.h"
#include "rectool/support/rectool_run.h"
#include "rectool/support/sac_reader.h"
#include "support/dir_snapshot.h"
#include "support/recording_writer.h"
#include "support/text_file.h"

// POSIX leaves the declaration of environ to the program; runOnTerminal() hands it to the child,
// which so runs in the environment of the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using rectool::MseedEncoding;

// Paths set when the tests are built. The tests take an empty one as a converter that was not
// found, and skip or leave out the checks that need it.
const std::string kMseed2sac = RECTOOL_MSEED2SAC;
const std::string kSac2mseed = RECTOOL_SAC2MSEED;

constexpr std::int64_t kNewYearsEve = 1798675200000;  // 2026-12-31T00:00:00Z in ms
constexpr std::int32_t kRate = 200;
// 1000 ms / 200 samples: the rate divides a second, so sample times are exact in whole
// milliseconds and each block's end is a plain product.
constexpr std::int32_t kMsPerSample = 5;
constexpr std::int32_t kChannels = 3;

// --- recordings -----------------------------------------------------------

// Values over the whole 16-bit range: quiet noise, any value, jumps from
// -32768 to 32767 and back, flat stretches and a wave, shifted per channel.
std::int16_t valueAt(std::int64_t i, std::int32_t channel) {
    // i * kChannels + channel is a different number for each sample and channel, so no two
    // channels share their noise. The product is unsigned and may wrap around. The value depends
    // on nothing but its arguments, so each run of the tests sees the same samples.
    auto hash = static_cast<std::uint64_t>(i * kChannels + channel) * 0x9E3779B97F4A7C15U;
    hash ^= hash >> 29;
    // The pattern repeats after 1000 samples, and 370 per channel keeps the channels in different
    // stretches: at i = 0 channel 0 is in the quiet noise (phase 0), channel 1 among the values of
    // the whole range (370) and channel 2 on the ramps (740).
    const std::int64_t phase = (i + channel * 370) % 1000;
    if (phase < 300) {
        // 41 values moved down by 20: -20 to 20, small differences that Steim packs tightly.
        return static_cast<std::int16_t>(static_cast<std::int32_t>(hash % 41) - 20);
    }
    if (phase < 450) {
        // The remainder is moved down as a 32-bit integer before the cast, so 0 to 65535 becomes
        // -32768 to 32767 without a narrowing that changes it.
        return static_cast<std::int16_t>(static_cast<std::int32_t>(hash % 65536) - 32768);
    }
    if (phase < 550) {
        // Neighbours differ by 65535, more than a 16-bit difference can hold, so an encoding that
        // stores differences needs its widest form here.
        return phase % 2 == 0 ? std::int16_t{-32768} : std::int16_t{32767};
    }
    if (phase < 700) {
        // A constant of the channel's own: 1234, -766 or -2766. The differences are 0, yet samples
        // of a wrong channel would show.
        return static_cast<std::int16_t>(1234 - 2000 * channel);
    }
    // Rises by 60 a sample from -3000 to 2940 and falls back every 100 samples.
    return static_cast<std::int16_t>((phase % 100) * 60 - 3000);
}

// One block of a recording, placed relative to the one before it: a positive shift leaves a gap, a
// negative one makes an overlap, and 0 continues the trace.
struct Placement {
    std::int64_t shiftMs;  // from the end of the block before
    std::int32_t samples;  // of each channel
    bool damaged = false;  // its check id is wrong
};

// 3 channels at 200 per second from 2026-12-31T23:58:30Z: a trace of three
// blocks across midnight and the new year, a gap of 3.25 s, two blocks, a
// damaged block of 5 s, a block after it, and one that begins 2 s before
// the end of that one.
const Placement kAcrossEverything[] = {
    {0, 12000},      {0, 12000}, {0, 7000},  // 23:58:30 to 00:01:05
    {3250, 12000},   {0, 500},               // from 00:01:08.250
    {0, 1000, true},                         // 00:02:10.750, damaged
    {0, 12000},                              // from 00:02:15.750
    {-2000, 3000},                           // from 00:03:13.750
};

// Saves the recording of the placements; returns the good blocks of each
// channel, as a reader of the recording finds them.
field::Traces saveRecording(const std::string& path, std::span<const Placement> placements) {
    // The samples per second in the header count all channels together: 200 * 3 = 600.
    HeaderFields header;
    header.sampleRate = kRate;
    header.samplesPerSecond = kRate * kChannels;
    header.numChannels = kChannels;
    RecordingWriter writer(header);
    field::Traces traces;
    traces.sampleRate = kRate;
    traces.msPerSample = kMsPerSample;
    traces.channels.resize(kChannels);
    // The first block's start, 86310 s into the day; with a shift of 0 it begins exactly there.
    std::int64_t next = kNewYearsEve + (23 * 3600 + 58 * 60 + 30) * 1000;
    std::int64_t index = 0;
    for (const Placement& placement : placements) {
        const std::int64_t start = next + placement.shiftMs;
        // The block's time is written twice over: as milliseconds of the UTC day, and as whole
        // seconds since 1970, which name the day. At 00:01:08.250 the tick is 68250, and it alone
        // carries the 250 ms.
        const auto tick = static_cast<std::uint32_t>(start % 86400000);
        const auto date = static_cast<std::uint32_t>(start / 1000);
        // The damaged block goes into the file with the time and the samples it would have had,
        // but not into the traces: they hold what a reader can get, so the expected blocks number
        // one fewer than the placements that hold one damaged block.
        if (placement.damaged) {
            RawBlock raw;
            raw.checkId = 0x1234;
            raw.blockTick = tick;
            raw.blockDate = date;
            raw.payload.assign(static_cast<std::size_t>(placement.samples * kChannels), 1);
            writer.raw(raw);
        } else {
            // The recording holds sample 0 of the three channels, then sample 1 of the three, and
            // so on.
            std::vector<std::int16_t> interleaved;
            for (std::int32_t k = 0; k < placement.samples; ++k) {
                for (std::int32_t c = 0; c < kChannels; ++c) {
                    interleaved.push_back(valueAt(index + k, c));
                }
            }
            // Takes the channels apart again with a stride of kChannels: channel 1 gets the values
            // at 1, 4, 7 and so on. The expected samples are thus the very values handed to the
            // writer.
            for (std::int32_t c = 0; c < kChannels; ++c) {
                field::Block block{start, {}};
                for (std::size_t k = static_cast<std::size_t>(c); k < interleaved.size();
                     k += kChannels) {
                    block.samples.push_back(interleaved[k]);
                }
                traces.channels[static_cast<std::size_t>(c)].push_back(std::move(block));
            }
            writer.block(BlockFields{tick, date, 0, {}}, interleaved);
        }
        // The index runs on through damage and overlaps alike. Samples of an overlap therefore are
        // new values of the pattern and not copies of those at the same times, so a mix-up of the
        // two blocks shows.
        index += placement.samples;
        // Counted from this block's own start, so a shift moves the blocks after it too. The block
        // that starts 2 s early, at 00:03:13.750, would have a successor at 00:03:28.750.
        next = start + std::int64_t{placement.samples} * kMsPerSample;
    }
    writer.save(path);
    return traces;
}

// The traces of some channels (counted from 1), in that order.
field::Traces channelsOf(const field::Traces& all, const std::vector<std::size_t>& channels) {
    // Numbers must be from 1 to the count of channels; 1 is taken off for the index. The order
    // given becomes the order of the result, which has to match that of the codes it is compared
    // with.
    field::Traces selected{all.sampleRate, all.msPerSample, {}};
    for (const std::size_t channel : channels) {
        selected.channels.push_back(all.channels[channel - 1]);
    }
    return selected;
}

// The samples at or after startMs and before endMs.
field::Traces windowOf(const field::Traces& traces, std::int64_t startMs, std::int64_t endMs) {
    field::Traces windowed{traces.sampleRate, traces.msPerSample, {}};
    for (const auto& blocks : traces.channels) {
        std::vector<field::Block> kept;
        for (const field::Block& block : blocks) {
            field::Block part{0, {}};
            for (std::size_t k = 0; k < block.samples.size(); ++k) {
                // The time is worked out from the block's start for each sample, so the window may
                // cut a block anywhere, even between two samples: with 5 ms steps from 23:58:30, a
                // start of 23:59:59.997 first admits the sample at 00:00:00.000.
                const std::int64_t t =
                    block.startMs + static_cast<std::int64_t>(k) * traces.msPerSample;
                if (t >= startMs && t < endMs) {
                    // A cut block starts at the time of its first sample kept, not at the window's
                    // start.
                    if (part.samples.empty()) {
                        part.startMs = t;
                    }
                    part.samples.push_back(block.samples[k]);
                }
            }
            // A block wholly outside the window is dropped, since an empty one would have a start
            // time with no sample to it.
            if (!part.samples.empty()) {
                kept.push_back(std::move(part));
            }
        }
        // A channel without samples in the window still gets its empty list, so the indexes of
        // channels and codes stay in step.
        windowed.channels.push_back(std::move(kept));
    }
    return windowed;
}

// --- running --------------------------------------------------------------

RunResult exportRun(const TempDir& dir, std::vector<std::string> args) {
    // The run's working folder is the temporary one, so outputs without a folder in their name
    // land where the tests list them.
    args.insert(args.begin(), "export");
    return runRectool(args, dir.path());
}

// A run of a field's format reports what a csv export with the same
// options (but the codes) reports, and ends with its status; the csv goes
// nowhere.
void expectReportOfCsv(const TempDir& dir, const RunResult& run,
                       const std::vector<std::string>& options) {
    std::vector<std::string> csv;
    for (std::size_t k = 0; k < options.size(); ++k) {
        const std::string& option = options[k];
        if (option == "--network" || option == "--station" || option == "--location" ||
            option == "--channel-codes") {
            // Passes over the option's value; the loop's own step passes over its name. Of
            // "--channels", "1,3", "--station", "AB123" the first two remain.
            ++k;
            continue;
        }
        csv.push_back(option);
    }
    // The recording has to be named day.rec, as reports may hold its name and are compared to the
    // letter.
    csv.insert(csv.end(), {"--format", "csv", "-o", "/dev/null", "day.rec"});
    const RunResult expected = exportRun(dir, csv);
    EXPECT_EQ(run.status, expected.status) << run.err;
    EXPECT_EQ(run.err, expected.err);
}

// The time passed over at the damage is reported with it, not as a gap.
void expectReportsEverySeam(const std::string& report) {
    // Block 6 is the damaged one. A gap reported between 5 and 7 would count its 5000 ms a second
    // time.
    EXPECT_EQ(report.find("between blocks 5 and 7"), std::string::npos) << report;
    // The numbers follow from the placements at 5 ms a sample: 3250 / 5 = 650 samples missing,
    // 1000 * 5 = 5000 ms damaged, 2000 / 5 = 400 samples doubled. Blocks are counted from 1, the
    // damaged one included.
    for (const char* seam :
         {"gap of 3250 ms (650 samples) between blocks 3 and 4, from 2027-01-01T00:01:05.000Z",
          "block 6 at offset ", "passed over 7525 bytes and 5000 ms",
          "overlap of 2000 ms (400 samples) between blocks 7 and 8, at "
          "2027-01-01T00:03:13.750Z"}) {
        EXPECT_NE(report.find(seam), std::string::npos) << seam << " not in\n" << report;
    }
}

// The codes belong to channels 1 and 3 in this order. They must agree with the options below,
// which ask for them, and with channelsOf(all, {1, 3}), which gives the samples expected under
// them.
const field::Codes kGivenCodes{"Z9", "AB123", "10", {"HHZ", "HNE"}};
const std::vector<std::string> kGivenCodeOptions = {"--channels",      "1,3",    "--network",  "Z9",
                                                    "--station",       "AB123",  "--location", "10",
                                                    "--channel-codes", "HHZ,HNE"};
// What a run without code options gives this recording at its 200 samples per second; the last
// character is the channel's number, and the location is empty.
const field::Codes kDefaultCodes{"XX", "STA", "", {"HH1", "HH2", "HH3"}};

// Works on a copy, so the shared lists of options stay as they are and calls can be nested. The
// additions come last, which is where the recording's name belongs.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// --- miniSEED -------------------------------------------------------------

#ifdef REC2TXT_HAVE_MSEED

// The blocks as far as a number of them, before damage that stops the export.
field::Traces firstBlocks(field::Traces traces, std::size_t blocks) {
    // The count must not be larger than the channel's: resize() would then add empty blocks
    // instead of cutting.
    for (auto& channel : traces.channels) {
        channel.resize(blocks);
    }
    return traces;
}

// Makes text caught from standard output comparable with the bytes that readFile() returns.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Runs rectool with its standard output on a terminal of its own.
RunResult runOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
    RunResult result;
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test, and O_CLOEXEC
    // keeps the master side out of the child.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char terminal[128];
    // The order matters: the other side of a pseudo-terminal can be opened by its name after it
    // has been granted and unlocked.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, terminal, sizeof terminal) != 0) {
        ADD_FAILURE() << "no terminal to be had";
        return result;
    }
    int errPipe[2];
    // Both ends close when the child starts its program; what it keeps is the copy that the dup2
    // action makes on descriptor 2, which does not inherit the flag.
    EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
    std::vector<std::string> argv{RECTOOL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, so argv must not grow or change from here until
    // the spawn.
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    // posix_spawn() finds the end of the arguments by this null pointer.
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Descriptor 1 is the terminal, as the child will find when it asks; standard error goes to
    // the pipe instead, so the message can be read apart from it.
    posix_spawn_file_actions_addopen(&actions, 1, terminal, O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // Changes the folder in the child alone. The test's own working folder belongs to the whole
    // process and stays as it was.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the loop below: as long as it is open,
    // read() waits for more and does not report the end.
    close(errPipe[1]);
    if (spawned == 0) {
        char chunk[4096];
        // Reads to the end before waiting for the child. The other way round, a child with more to
        // say than the pipe holds would block in its write while the parent waits for it. What it
        // writes to the terminal is not collected, so result.out stays as it began.
        for (ssize_t got; (got = read(errPipe[0], chunk, sizeof chunk)) > 0;) {
            result.err.append(chunk, static_cast<std::size_t>(got));
        }
        int waitStatus = 0;
        waitpid(pid, &waitStatus, 0);
        // 128 stands for an end by a signal, which none of the expected statuses equals.
        result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128;
    }
    close(errPipe[0]);
    // Closed after the child has ended, since closing the master hangs up the terminal that the
    // child writes to.
    close(master);
    return result;
}

// The name is the value that --encoding takes, and also a part of the test's name; the encoding is
// what the records read back must state.
struct Packing {
    MseedEncoding encoding;
    const char* name;
    std::int32_t recordLength;
};

// GoogleTest finds this by the type of its argument, so it has to stay in Packing's namespace; a
// failed case then reads "steim2 in 512" rather than as a row of bytes.
void PrintTo(const Packing& packing, std::ostream* out) {
    *out << packing.name << " in " << packing.recordLength;
}

class MseedExport : public testing::TestWithParam<Packing> {};

// Every sample, start time, sample rate and code, as the records hold them
// and as mseed2sac reads them into one SAC file per channel and segment.
TEST_P(MseedExport, GivesEverySampleTimeRateAndCodeAcrossGapOverlapMidnightAndDamage) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    const Packing packing = GetParam();
    // Options that csv takes as well, kept apart from those of miniSEED, since expectReportOfCsv()
    // runs them again with the csv format.
    const std::vector<std::string> common = with(kGivenCodeOptions, {"--salvage"});
    const RunResult run = exportRun(
        dir, with(common, {"--format", "mseed", "--encoding", packing.name, "--record-length",
                           std::to_string(packing.recordLength), "-o", "day.mseed", "day.rec"}));
    // The salvaged export reaches its end, but without the samples of block 6, and status 2 says
    // so.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    expectReportOfCsv(dir, run, common);
    expectReportsEverySeam(run.err);
    // The good blocks before and after the damage, of the two channels selected by --channels 1,3.
    const field::Traces expected = channelsOf(all, {1, 3});
    const std::vector<std::uint8_t> output = readFile(dir.file("day.mseed"));
    field::expectRecordsOfSegments(output, expected, kGivenCodes, packing.encoding,
                                   packing.recordLength);
    // Plain integers after the 56 bytes of header and blockette fill a
    // record with a count of samples that the length fixes.
    const std::int32_t bytes = packing.encoding == MseedEncoding::int16   ? 2
                               : packing.encoding == MseedEncoding::int32 ? 4
                                                                          : 0;
    // 512 - 56 leaves 456 bytes: 228 samples of int16 or 114 of int32; in 4096 bytes there are
    // 2020 or 1010. Steim has no such fixed count, as its samples take more or less room with
    // their differences, so 0 leaves this check out.
    if (bytes > 0) {
        field::expectWholeRecordsBeforeTraceEnds(output, expected, kGivenCodes,
                                                 packing.recordLength,
                                                 (packing.recordLength - 56) / bytes);
    }
    // The skip comes after the checks of the records themselves, which need no converter and have
    // run by now.
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    field::expectSegmentsInSac(field::throughMseed2sac(kMseed2sac, output), expected, kGivenCodes);
}

// Both Steim forms and both plain integers, each in a short and a long record, so that a trace
// ends in partly filled records of either size.
const Packing kPackings[] = {
    {MseedEncoding::steim2, "steim2", 512}, {MseedEncoding::steim2, "steim2", 4096},
    {MseedEncoding::steim1, "steim1", 512}, {MseedEncoding::steim1, "steim1", 4096},
    {MseedEncoding::int16, "int16", 512},   {MseedEncoding::int16, "int16", 4096},
    {MseedEncoding::int32, "int32", 512},   {MseedEncoding::int32, "int32", 4096},
};

INSTANTIATE_TEST_SUITE_P(Field, MseedExport, testing::ValuesIn(kPackings),
                         [](const testing::TestParamInfo<Packing>& param) {
                             // Test names may hold letters, digits and underscores, and must
                             // differ within the suite: this one gives steim2_512. The length has
                             // to be in it, as each encoding occurs twice.
                             return std::string(param.param.name) + "_" +
                                    std::to_string(param.param.recordLength);
                         });

TEST(MseedExportDefaults, AreSteim2In4096ByteRecordsOfEveryChannelWithTheDefaultCodes) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    // Neither encoding, record length, channels nor codes are given, so the checks below rest on
    // the defaults alone.
    const RunResult run =
        exportRun(dir, {"--format", "mseed", "--salvage", "-o", "day.mseed", "day.rec"});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::vector<std::uint8_t> output = readFile(dir.file("day.mseed"));
    field::expectRecordsOfSegments(output, all, kDefaultCodes, MseedEncoding::steim2, 4096);
    if (!kMseed2sac.empty()) {
        field::expectSegmentsInSac(field::throughMseed2sac(kMseed2sac, output), all, kDefaultCodes);
    }
}

TEST(MseedExportDamage, StopsAtTheDamagedBlockWithoutSalvage) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    const RunResult run = exportRun(
        dir, with(kGivenCodeOptions, {"--format", "mseed", "-o", "day.mseed", "day.rec"}));
    EXPECT_EQ(run.status, 2) << run.err;
    // The options leave out --salvage here as in the run itself; with it, the csv export would go
    // on past the damage and report more.
    expectReportOfCsv(dir, run, kGivenCodeOptions);
    EXPECT_NE(run.err.find("the export stops here (--salvage goes on past it)"), std::string::npos)
        << run.err;
    // Five whole blocks stand before the damaged sixth. They make two segments, since the gap
    // between blocks 3 and 4 lies among them, and both must have reached the file.
    const field::Traces expected = firstBlocks(channelsOf(all, {1, 3}), 5);
    const std::vector<std::uint8_t> output = readFile(dir.file("day.mseed"));
    field::expectRecordsOfSegments(output, expected, kGivenCodes, MseedEncoding::steim2, 4096);
    if (!kMseed2sac.empty()) {
        field::expectSegmentsInSac(field::throughMseed2sac(kMseed2sac, output), expected,
                                   kGivenCodes);
    }
}

// Times of day lie on the first block's day; an end before the start is on
// the next day.
TEST(MseedExportWindow, TakesTheSamplesOfAWindowAcrossMidnight) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    // The end's time of day is earlier than the start's and so falls on 2027-01-01. The window
    // holds 13000 samples of the first trace, 65 s from midnight to 00:01:05, and 50 of the
    // second, from 00:01:08.250 up to but not including 00:01:08.500.
    const std::vector<std::string> window =
        with(kGivenCodeOptions, {"--start", "23:59:59.997", "--end", "00:01:08.5", "--salvage"});
    const RunResult run = exportRun(dir, with(window, {"--format", "mseed", "--record-length",
                                                       "512", "-o", "day.mseed", "day.rec"}));
    // The damage lies after the window's end: the export is whole.
    EXPECT_EQ(run.status, 0) << run.err;
    expectReportOfCsv(dir, run, window);
    const field::Traces expected =
        windowOf(channelsOf(all, {1, 3}), field::instantOf(2026, 365, 23, 59, 59, 997),
                 field::instantOf(2027, 1, 0, 1, 8, 500));
    // Checks the expectation itself before it is used: 23:59:59.997 lies between two samples, and
    // the first one after it is that of midnight.
    ASSERT_EQ(expected.channels[0].front().startMs, field::instantOf(2027, 1, 0, 0, 0, 0));
    const std::vector<std::uint8_t> output = readFile(dir.file("day.mseed"));
    field::expectRecordsOfSegments(output, expected, kGivenCodes, MseedEncoding::steim2, 512);
    if (!kMseed2sac.empty()) {
        field::expectSegmentsInSac(field::throughMseed2sac(kMseed2sac, output), expected,
                                   kGivenCodes);
    }
}

// Standard output gives the bytes of the file: whole records, which a
// reader at the other end of a pipe takes as they come.
TEST(MseedExportPipe, GivesWholeRecordsOnStandardOutput) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    // The same options serve the file, the pipe and the shell command, so a difference between
    // them can come from the output alone.
    const std::vector<std::string> options =
        with(kGivenCodeOptions, {"--format", "mseed", "--record-length", "256", "--salvage"});
    const RunResult toFile = exportRun(dir, with(options, {"-o", "day.mseed", "day.rec"}));
    ASSERT_EQ(toFile.status, 2) << toFile.err;
    const RunResult toPipe = exportRun(dir, with(options, {"-o", "-", "day.rec"}));
    EXPECT_EQ(toPipe.status, 2) << toPipe.err;
    // The reports must not depend on where the records go, nor mix with them: they stay on
    // standard error.
    EXPECT_EQ(toPipe.err, toFile.err);
    EXPECT_EQ(toPipe.out.size() % 256, 0U);
    EXPECT_TRUE(bytesOf(toPipe.out) == readFile(dir.file("day.mseed")));
    field::expectRecordsOfSegments(bytesOf(toPipe.out), channelsOf(all, {1, 3}), kGivenCodes,
                                   MseedEncoding::steim2, 256);
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    // mseed2sac writes its files into its working folder. One of its own keeps them apart from the
    // recording and day.mseed, and is why the command names ../day.rec.
    fs::create_directory(dir.file("sac"));
    // Without pipefail the pipeline would have the status of mseed2sac, its last command; with it,
    // the 2 of rectool comes through when mseed2sac ends with 0.
    std::string command = "set -o pipefail; '" + std::string(RECTOOL_BINARY) + "' export";
    for (const std::string& option : options) {
        // The quotes hand each option to the shell as one word.
        command += " '" + option + "'";
    }
    command += " -o - ../day.rec | '" + kMseed2sac + "' -";
    const RunResult piped = runProgram({"/bin/bash", "-c", command}, dir.file("sac"));
    EXPECT_EQ(piped.status, 2) << piped.err;
    field::expectSegmentsInSac(field::sacFilesIn(dir.file("sac")), channelsOf(all, {1, 3}),
                               kGivenCodes);
}

TEST(MseedExportPipe, StopsAtOnceWhenTheReaderLeaves) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    // head takes two records of 256 bytes and leaves, and the next write finds no reader. Status
    // 1, passed on by pipefail, means that rectool ended by itself: a death by SIGPIPE would show
    // in bash as 128 plus the signal's number.
    const RunResult run = runProgram({"/bin/bash", "-c",
                                      "set -o pipefail; '" + std::string(RECTOOL_BINARY) +
                                          "' export day.rec --format mseed --salvage "
                                          "--record-length 256 -o - | head -c 512"},
                                     dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.size(), 512U);
    // A reader that has had enough is no fault of the output, so no message speaks of a failed
    // write.
    EXPECT_EQ(run.err.find("cannot be written"), std::string::npos) << run.err;
}

TEST(MseedExportPipe, RefusesATerminal) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    const DirSnapshot before = snapshot(dir.path());
    // Standard output is chosen once by "-o -" and once by giving no output at all; the refusal
    // has to be the same.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--format", "mseed", "-o", "-", "day.rec"},
          {"export", "--format", "mseed", "day.rec"}}) {
        const RunResult run = runOnTerminal(args, dir.path());
        EXPECT_EQ(run.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(run.err,
                  "rectool: miniSEED is binary and standard output is a terminal: give -o "
                  "FILE, or a pipe\n");
    }
    // The refusal comes before anything is made in the folder.
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(MseedExportThreads, GivesTheSameBytesOnAnyNumberOfThreads) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    // One thread packs the blocks in turn and gives the bytes to compare with. With more, blocks
    // may be finished out of order, and yet the order of the records and their numbers must come
    // out alike.
    const RunResult one = exportRun(dir, {"--format", "mseed", "--salvage", "--record-length",
                                          "512", "--threads", "1", "-o", "1.mseed", "day.rec"});
    for (const char* threads : {"3", "8"}) {
        const std::string name = std::string(threads) + ".mseed";
        const RunResult many = exportRun(dir, {"--format", "mseed", "--salvage", "--record-length",
                                               "512", "--threads", threads, "-o", name, "day.rec"});
        EXPECT_EQ(many.status, one.status);
        // Gaps and damage are reported in the same order too, whichever thread met them.
        EXPECT_EQ(many.err, one.err);
        EXPECT_TRUE(readFile(dir.file(name)) == readFile(dir.file("1.mseed"))) << threads;
    }
}

TEST(MseedExportOutput, RefusesTheRecordingAndReportsAFullDisk) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    const DirSnapshot before = snapshot(dir.path());
    // The second spelling names the same file by another path, so a comparison of the names as
    // text would let it through and the recording would be overwritten. The message repeats the
    // name as it was given.
    for (const char* output : {"day.rec", "./day.rec"}) {
        const RunResult run = exportRun(dir, {"--format", "mseed", "-o", output, "day.rec"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("rectool: ") + output + ": the output is the recording\n");
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    // Linux answers each write to /dev/full with "No space left on device". The failed write gives
    // status 1, which takes precedence over the 2 that the damage alone would give.
    const RunResult full =
        exportRun(dir, {"--format", "mseed", "--salvage", "-o", "/dev/full", "day.rec"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("rectool: /dev/full: cannot be written: No space left on device\n"),
              std::string::npos)
        << full.err;
}

// The README's session on the demo recording, command by command, as a
// terminal shows it: what each prints on standard output and standard
// error, mseed2sac's lines included.
TEST(FieldExportReadme, ShowsWhatTheSessionPrints) {
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    TempDir dir;
    // The session's command reads demo.rec from this folder, so the generator has to run, and
    // succeed, first.
    ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "demo.rec"}, dir.path()).status, 0);
    expectReadmeSession(
        "$ rectool export demo.rec --format sac --channels 1 --station KW03 --channel-codes HHZ",
        dir, 4);
}

#else

TEST(FieldExportWithoutMseed, RefusesMseedWithItsMessageAndStillWritesSac) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    const DirSnapshot before = snapshot(dir.path());
    // Once with a file and once with standard output and the format's own options: well-formed
    // requests, so that the lack of miniSEED is the one thing left to refuse.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--format", "mseed", "-o", "day.mseed", "day.rec"},
          {"--format", "mseed", "--encoding", "int16", "--record-length", "512", "-o", "-",
           "day.rec"}}) {
        const RunResult run = exportRun(dir, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "rectool: --format mseed: this build of rectool lacks miniSEED "
                  "(libmseed-dev)\n");
    }
    EXPECT_EQ(snapshot(dir.path()), before);
    // Status 2 comes from the damaged block, as in a build with miniSEED, and not from the format.
    const RunResult sac = exportRun(dir, {"--format", "sac", "--salvage", "day.rec"});
    EXPECT_EQ(sac.status, 2) << sac.err;
    // Network, station, empty location and channel code, then D, year, day of the year and time.
    // The empty location leaves two dots side by side.
    EXPECT_TRUE(fs::exists(dir.file("XX.STA..HH1.D.2026.365.235830.SAC")));
}

#endif

// mseed stays a choice of every build: one without libmseed names it as
// well, and says that it lacks it when it is chosen.
TEST(FieldExportHelp, ListsBothFormatsAndTheirOptions) {
    TempDir dir;
    const RunResult help = exportRun(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* listed : {"csv|tsv|txt|mseed|sac", "--encoding", "--record-length",
                               "--network", "--station", "--location", "--channel-codes"}) {
        // Each text is looked for by itself, so the help may change its layout and wording around
        // them.
        EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
    }
}

// --- SAC ------------------------------------------------------------------

// The files of a run, named by the default pattern {code}.{segment}.{start}.sac,
// with {segment} counted over the export.
struct SacCase {
    const char* name;
    std::vector<std::string> options;
    field::Codes codes;
    // Counted from 1 and in the order of codes.channels: the n-th number here is recorded under
    // the n-th code there.
    std::vector<std::size_t> channels;
};

// The field's names of the segments: their first samples' seconds.
const char* const kSegmentStarts[] = {"2026.365.235830", "2027.001.000108", "2027.001.000215",
                                      "2027.001.000313"};

// Without this a failed case would be printed as the bytes of the struct.
void PrintTo(const SacCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs with codes for two channels and with the defaults for three, so that a mix-up of a
// channel's number and its place in the selection shows: code HNE is second in the list but
// belongs to channel 3.
class SacExport : public testing::TestWithParam<SacCase> {};

// Every header field and sample of each channel's segments, read by the
// tests' reader; no other file is written.
TEST_P(SacExport, WritesEveryHeaderFieldAndSampleOfEachChannelAndSegment) {
    const SacCase& param = GetParam();
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    const std::vector<std::string> common = with(param.options, {"--salvage"});
    const RunResult run = exportRun(dir, with(common, {"--format", "sac", "day.rec"}));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    expectReportOfCsv(dir, run, common);
    expectReportsEverySeam(run.err);
    // The list of the folder below holds the recording as well.
    std::vector<std::string> expectedNames = {"day.rec"};
    for (std::size_t c = 0; c < param.channels.size(); ++c) {
        // Blocks that follow on each other are joined: 1 to 3 make the first segment, 4 and 5 the
        // second; 7 and 8 stand alone, behind the damage and at the overlap.
        const auto segments =
            field::segmentsOf(all.channels[param.channels[c] - 1], all.msPerSample);
        // Has to stop the test when it fails, since the loop uses s to index kSegmentStarts too.
        ASSERT_EQ(segments.size(), std::size(kSegmentStarts));
        for (std::size_t s = 0; s < segments.size(); ++s) {
            // The name holds whole seconds: the segment that starts at 00:01:08.250 is named
            // 000108, and the header checked below must hold the rest of its time.
            const std::string name = param.codes.network + "." + param.codes.station + "." +
                                     param.codes.location + "." + param.codes.channels[c] + ".D." +
                                     kSegmentStarts[s] + ".SAC";
            SCOPED_TRACE(name);
            expectedNames.push_back(name);
            std::string why;
            const auto file = sac::read(dir.file(name), why);
            ASSERT_TRUE(file) << why;
            // Built from the case and the expected segment, not from the file, so the header is
            // compared with what was asked for.
            const rectool::SacTrace trace{param.codes.network,  param.codes.station,
                                          param.codes.location, param.codes.channels[c],
                                          segments[s].startMs,  kRate};
            field::expectSacHeaderAndSamples(*file, trace, segments[s].samples);
            field::expectSacUndefinedElsewhere(*file, trace);
        }
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    // The whole list is compared, so a file too many fails as much as one missing: eight SAC files
    // for two channels, twelve for three, and the recording.
    EXPECT_EQ(names, expectedNames);
}

// sac2mseed reads the files into miniSEED, and mseed2sac that back into
// SAC files of its own: the same segments, samples, times and codes.
TEST_P(SacExport, ReadsBackThroughSac2mseedAndMseed2sac) {
    if (kSac2mseed.empty() || kMseed2sac.empty()) {
        GTEST_SKIP() << "sac2mseed or mseed2sac not found (Debian packages sac2mseed, mseed2sac)";
    }
    const SacCase& param = GetParam();
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    fs::create_directory(dir.file("sac"));
    // The files go into a folder of their own, so that what is listed there for sac2mseed is SAC
    // files and nothing else. {code} and {segment} together keep their names apart.
    const RunResult run =
        exportRun(dir, with(param.options, {"--format", "sac", "--salvage", "--output-pattern",
                                            "sac/{code}.{segment}.sac", "day.rec"}));
    ASSERT_EQ(run.status, 2) << run.err;
    std::vector<std::string> args = {kSac2mseed, "-o", "../all.mseed"};
    // The order of a directory is not set, so sac2mseed may get the segments in any order; the
    // comparison at the end must not depend on it.
    for (const auto& entry : fs::directory_iterator(dir.file("sac"))) {
        args.push_back(entry.path().filename().string());
    }
    const RunResult toMseed = runProgram(args, dir.file("sac"));
    ASSERT_EQ(toMseed.status, 0) << toMseed.err;
    fs::create_directory(dir.file("back"));
    // Again a fresh folder: mseed2sac's own SAC files must not fall among those of the export.
    const RunResult back = runProgram({kMseed2sac, "../all.mseed"}, dir.file("back"));
    ASSERT_EQ(back.status, 0) << back.err;
    field::expectSegmentsInSac(field::sacFilesIn(dir.file("back")), channelsOf(all, param.channels),
                               param.codes);
}

// Copies kGivenCodeOptions and the codes when the program starts, so this table has to stay below
// their definitions.
const SacCase kSacCases[] = {
    {"given_codes", kGivenCodeOptions, kGivenCodes, {1, 3}},
    {"default_codes", {}, kDefaultCodes, {1, 2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Field, SacExport, testing::ValuesIn(kSacCases),
                         [](const testing::TestParamInfo<SacCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(SacExportNames, FollowThePatternWithChannelCodeSegmentAndStart) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    fs::create_directory(dir.file("out"));
    const RunResult run =
        exportRun(dir, {"--format", "sac", "--channels", "2", "--salvage", "--output-pattern",
                        "out/K{channel}-{code}-{start}.sac", "day.rec"});
    EXPECT_EQ(run.status, 2) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.file("out"))) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // {start} carries the milliseconds that the default names leave out, such as 000108.250Z. The
    // four names differ in the start alone, so their sorted order is that of time.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "K2-HH2-20261231T235830.000Z.sac", "K2-HH2-20270101T000108.250Z.sac",
                         "K2-HH2-20270101T000215.750Z.sac", "K2-HH2-20270101T000313.750Z.sac"}));
}

TEST(SacExportWindow, TakesTheSamplesOfAWindowAcrossMidnight) {
    TempDir dir;
    const field::Traces all = saveRecording(dir.file("day.rec"), kAcrossEverything);
    // The same window as for miniSEED but without --salvage. Block 5 begins at 00:02:08.250, after
    // the window's end, so the export knows that it is complete before it comes to the damaged
    // block 6.
    const std::vector<std::string> window =
        with(kGivenCodeOptions, {"--start", "23:59:59.997", "--end", "00:01:08.5"});
    const RunResult run = exportRun(dir, with(window, {"--format", "sac", "day.rec"}));
    // A block at the window's end comes before the damage: the export is whole.
    EXPECT_EQ(run.status, 0) << run.err;
    expectReportOfCsv(dir, run, window);
    const field::Traces expected =
        windowOf(channelsOf(all, {1, 3}), field::instantOf(2026, 365, 23, 59, 59, 997),
                 field::instantOf(2027, 1, 0, 1, 8, 500));
    // Two segments per channel: from midnight to the gap, and the 250 ms from the gap's end to the
    // window's. The file names below show the starts of both.
    field::expectSegmentsInSac(field::sacFilesIn(dir.path()), expected, kGivenCodes);
    EXPECT_TRUE(fs::exists(dir.file("Z9.AB123.10.HHZ.D.2027.001.000000.SAC")));
    EXPECT_TRUE(fs::exists(dir.file("Z9.AB123.10.HNE.D.2027.001.000108.SAC")));
}

TEST(SacExportWindow, WritesNoFileForAWindowWithoutSamples) {
    TempDir dir;
    // The first five placements hold no damage, so nothing but the empty window can affect the
    // status and the report.
    saveRecording(dir.file("day.rec"), std::span(kAcrossEverything).first(5));
    const DirSnapshot before = snapshot(dir.path());
    // Times of day count on the day of the first block, 2026-12-31, whose samples begin at
    // 23:58:30, long after 13:00. An empty window is a valid request: a message, but status 0.
    const RunResult run =
        exportRun(dir, {"--format", "sac", "--start", "12:00", "--end", "13:00", "day.rec"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "rectool: the window holds no samples; no file is written\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(SacExportThreads, GivesTheSameFilesOnAnyNumberOfThreads) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    std::vector<DirSnapshot> files;
    std::vector<std::string> reports;
    for (const char* threads : {"1", "3", "8"}) {
        // The folder is named for its number of threads and the files in it are named alike from
        // run to run, so the snapshots can be compared as they stand.
        fs::create_directory(dir.file(threads));
        const RunResult run = exportRun(
            dir, {"--format", "sac", "--salvage", "--threads", threads, "--output-pattern",
                  std::string(threads) + "/{code}.{segment}.sac", "day.rec"});
        EXPECT_EQ(run.status, 2) << run.err;
        reports.push_back(run.err);
        files.push_back(snapshot(dir.file(threads)));
    }
    // 3 channels of 4 segments each. Without this count, three folders equally short of files
    // would pass as the same.
    EXPECT_EQ(files[0].size(), 12U);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

// A block recorded twice begins a segment at the instant of the one before:
// a pattern without {segment} would give both one name, which is refused
// before any file is written; the field's names keep them apart, the later
// taking .2 before .SAC.
TEST(SacExportNames, RefusesTwoSegmentsOfOneNameBeforeWritingAny) {
    TempDir dir;
    // 400 samples last 2000 ms, and the second block goes back by just that: both start at
    // 23:58:30.000.
    const Placement twice[] = {{0, 400}, {-2000, 400}};
    saveRecording(dir.file("day.rec"), twice);
    const DirSnapshot before = snapshot(dir.path());
    const RunResult refused = exportRun(dir, {"--format", "sac", "--channels", "1",
                                              "--output-pattern", "{code}.{start}.sac", "day.rec"});
    // The clash appears with the second segment, and the unchanged folder shows that the first had
    // not been written by then.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "rectool: HH1.20261231T235830.000Z.sac (XX.STA..HH1 of segment 2) and "
              "HH1.20261231T235830.000Z.sac (XX.STA..HH1 of segment 1) are one file: two outputs "
              "of the run would write it; give them names of their own, such as with {segment} "
              "in --output-pattern\n");
    EXPECT_EQ(snapshot(dir.path()), before);
    const RunResult kept = exportRun(dir, {"--format", "sac", "--channels", "1", "day.rec"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(fs::exists(dir.file("XX.STA..HH1.D.2026.365.235830.SAC")));
    std::string why;
    // The file of the later segment has to hold its own samples, complete; that the earlier file
    // exists besides shows that neither replaced the other.
    const auto again = sac::read(dir.file("XX.STA..HH1.D.2026.365.235830.2.SAC"), why);
    ASSERT_TRUE(again) << why;
    EXPECT_EQ(again->ints[sac::NPTS], 400);
}

TEST(SacExportNames, RefusesANameThatIsTheRecording) {
    TempDir dir;
    // Named so that {segment} turns into the recording's own name for segment 1.
    saveRecording(dir.file("1.sac"), kAcrossEverything);
    const DirSnapshot before = snapshot(dir.path());
    for (const char* pattern : {"{segment}.sac", "./{segment}.sac"}) {
        // One channel alone, as several would be refused earlier for a pattern without {code} or
        // {channel}.
        const RunResult run = exportRun(dir, {"--format", "sac", "--channels", "1", "--salvage",
                                              "--output-pattern", pattern, "1.sac"});
        EXPECT_EQ(run.status, 1) << pattern;
        // The message spells the name as the pattern gives it, with "./" where that has it.
        const std::string name = pattern[0] == '.' ? "./1.sac" : "1.sac";
        EXPECT_EQ(run.err, "rectool: " + name + ": the output is the recording\n");
    }
    EXPECT_EQ(snapshot(dir.path()), before);
}

// --- refusals -------------------------------------------------------------

struct Refusal {
    std::vector<std::string> args;  // before the recording
    std::string message;            // the lines after "rectool: "
};

// Shows the arguments, by which a failed case can be found in the tables below.
void PrintTo(const Refusal& r, std::ostream* out) {
    *out << testing::PrintToString(r.args);
}

class FieldExportRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FieldExportRefusal, SaysWhyWithStatus1AndWritesNothing) {
    TempDir dir;
    saveRecording(dir.file("day.rec"), kAcrossEverything);
    const DirSnapshot before = snapshot(dir.path());
    // The recording is a good argument in itself and comes last, so the refusal can come from the
    // options before it alone.
    const RunResult run = exportRun(dir, with(GetParam().args, {"day.rec"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Compared as a whole: one message, with no report of gaps or damage before it, since the
    // options are refused before the recording is exported.
    EXPECT_EQ(run.err, "rectool: " + GetParam().message + "\n");
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Shared by the cases of an option, each of which puts the option and the value given in front.
// The tables below copy these strings when they are built, so the strings have to stand above
// them.
const std::string kNetworkRule = "a network code is 1 or 2 upper-case letters (A-Z) or digits";
const std::string kStationRule = "a station code is 1 to 5 upper-case letters (A-Z) or digits";
const std::string kLocationRule = "a location code is up to 2 upper-case letters (A-Z) or digits";
const std::string kOnePerChannel = ": give one per selected channel, in the order of --channels";

// The codes, in both formats: each message names the option and says what it takes.
std::vector<Refusal> codeRefusals() {
    std::vector<Refusal> refusals;
    // Both formats get the same 16 cases, 32 in all, and must answer in the same words; the last
    // three name the format. The mseed ones run in a build without libmseed too, so the codes are
    // checked before that lack is reported.
    for (const std::string format : {"mseed", "sac"}) {
        const std::vector<std::string> f = {"--format", format};
        // The recording has 3 channels, so codes are counted against 3 unless --channels selects
        // fewer. An empty code between two commas counts as one of them and is refused as a code,
        // not as a wrong number of codes.
        const std::vector<Refusal> each = {
            {with(f, {"--network", "ABC"}), "--network \"ABC\": " + kNetworkRule},
            {with(f, {"--network", ""}), "--network \"\": " + kNetworkRule},
            {with(f, {"--network", "x1"}), "--network \"x1\": " + kNetworkRule},
            {with(f, {"--station", "ab-1"}), "--station \"ab-1\": " + kStationRule},
            {with(f, {"--station", "ABCDEF"}), "--station \"ABCDEF\": " + kStationRule},
            {with(f, {"--location", "ABC"}), "--location \"ABC\": " + kLocationRule},
            {with(f, {"--location", "0 "}), "--location \"0 \": " + kLocationRule},
            {with(f, {"--channel-codes", "HHZ,HHN"}),
             "--channel-codes \"HHZ,HHN\": 2 codes for 3 channels" + kOnePerChannel},
            {with(f, {"--channels", "2", "--channel-codes", "HHZ,HHN"}),
             "--channel-codes \"HHZ,HHN\": 2 codes for 1 channel" + kOnePerChannel},
            {with(f, {"--channels", "1,2", "--channel-codes", "HHZ"}),
             "--channel-codes \"HHZ\": 1 code for 2 channels" + kOnePerChannel},
            {with(f, {"--channel-codes", "HHZ,HHN,HHZ"}),
             "--channel-codes \"HHZ,HHN,HHZ\": HHZ is given twice: each channel needs a code of "
             "its own"},
            {with(f, {"--channel-codes", "HHZ,hhn,HHE"}),
             "--channel-codes \"HHZ,hhn,HHE\": \"hhn\" is not a channel code: each is 3 "
             "upper-case letters (A-Z) or digits"},
            {with(f, {"--channel-codes", "HHZ,,HHE"}),
             "--channel-codes \"HHZ,,HHE\": \"\" is not a channel code: each is 3 upper-case "
             "letters (A-Z) or digits"},
            {with(f, {"--time", "none"}), "--time does not apply to " + format},
            {with(f, {"--gaps", "split"}), "--gaps does not apply to " + format},
            {with(f, {"--heading", "H"}), "--heading does not apply to " + format},
        };
        refusals.insert(refusals.end(), each.begin(), each.end());
    }
    return refusals;
}

// Follows the messages on a value that is not one of a fixed list; the other refusals end after
// their own line. It has to stay above kFormatRefusals, which adds it to its texts when the
// program starts.
const std::string kSeeHelp = "\nRun 'rectool export --help' for the options.";

// Not bound to one build: the mseed cases among them are refused for their option or pattern,
// ahead of what a build without libmseed says of the format.
const Refusal kFormatRefusals[] = {
    {{"--format", "seed"}, "--format: 'seed' is not one of csv, tsv, txt, mseed, sac" + kSeeHelp},
    {{"--format", "mseed", "--encoding", "steim3"},
     "--encoding: 'steim3' is not one of steim2, steim1, int16, int32" + kSeeHelp},
    {{"--format", "mseed", "-o", "x.mseed", "--output-pattern", "{channel}.mseed"},
     "give -o or --output-pattern, not both"},
    {{"--format", "sac", "--encoding", "steim1"}, "--encoding does not apply to sac"},
    {{"--format", "sac", "--record-length", "512"}, "--record-length does not apply to sac"},
    {{"--format", "sac", "-o", "x.sac"}, "--output does not apply to sac"},
    {{"--format", "sac", "-o", "-"}, "--output does not apply to sac"},
    {{"--format", "tsv", "--channel-codes", "HH1,HH2", "--output-pattern", "{code}.tsv"},
     "--channel-codes \"HH1,HH2\": 2 codes for 3 channels: give one per selected channel, in "
     "the order of --channels"},
    {{"--encoding", "int16"}, "--encoding does not apply to csv and tsv"},
    {{"--format", "sac", "--output-pattern", "{segment}/{foo}.sac"},
     "--output-pattern {segment}/{foo}.sac: {foo} is no placeholder; the known ones are "
     "{channel}, {code}, {network}, {station}, {location}, {quality}, {segment}, {start}, "
     "{year}, {doy}, {month}, {day}, {hour}"},
    {{"--format", "mseed", "--output-pattern", "{chanel}.mseed"},
     "--output-pattern {chanel}.mseed: {chanel} is no placeholder; the known ones are "
     "{channel}, {code}, {network}, {station}, {location}, {quality}, {segment}, {start}, "
     "{year}, {doy}, {month}, {day}, {hour}"},
    {{"--format", "csv", "--output-pattern", "{stat}.csv"},
     "--output-pattern {stat}.csv: {stat} is no placeholder; the known ones are "
     "{channel}, {code}, {network}, {station}, {location}, {quality}, {segment}, {start}, "
     "{year}, {doy}, {month}, {day}, {hour}"},
    {{"--format", "txt", "--output-pattern", "{channel}.txt}"},
     "--output-pattern {channel}.txt}: a } stands alone; write }} for a brace"},
    {{"--format", "sac", "--output-pattern", "x{channel}.sac"},
     "--output-pattern must hold {segment} or {start}: a SAC file holds one segment"},
    {{"--format", "sac", "--output-pattern", "{segment}.sac"},
     "--output-pattern must hold {code} or {channel} for several channels of SAC files"},
    {{"--format", "sac", "--channels", "4"},
     "--channels 4: the recording has no channel 4 (it has 3)"},
};

#ifdef REC2TXT_HAVE_MSEED
// Values on both sides of the range (128 and 131072), one inside it that is no power of two
// (1000), then 0 and a negative. Each case gives -o, so none of them depends on what standard
// output is.
const Refusal kMseedRefusals[] = {
    {{"--format", "mseed", "--record-length", "1000", "-o", "x.mseed"},
     "--record-length 1000: not a power of two from 256 to 65536"},
    {{"--format", "mseed", "--record-length", "128", "-o", "x.mseed"},
     "--record-length 128: not a power of two from 256 to 65536"},
    {{"--format", "mseed", "--record-length", "131072", "-o", "x.mseed"},
     "--record-length 131072: not a power of two from 256 to 65536"},
    {{"--format", "mseed", "--record-length", "0", "-o", "x.mseed"},
     "--record-length 0: not a power of two from 256 to 65536"},
    {{"--format", "mseed", "--record-length", "-4096", "-o", "x.mseed"},
     "--record-length -4096: not a power of two from 256 to 65536"},
    {{"--format", "mseed", "--start", "10:00:61", "-o", "x.mseed"},
     "--start 10:00:61: not a UTC date-time (2026-12-01T10:00:07.250Z, or with an offset such "
     "as +01:00; 2026-335T10:00:07 or 2026,335,10:00:07 by day of the year), epoch seconds "
     "(@1796119200.5) or a time of day (10:00:07.250)"},
};
// The prefix names the table in the test's name. The three instantiations of this suite need
// different ones.
INSTANTIATE_TEST_SUITE_P(Mseed, FieldExportRefusal, testing::ValuesIn(kMseedRefusals));
#endif

// The table is built by a function because its cases are repeated for two formats; ValuesIn()
// copies them, so the vector returned need not outlive the call.
INSTANTIATE_TEST_SUITE_P(Codes, FieldExportRefusal, testing::ValuesIn(codeRefusals()));
INSTANTIATE_TEST_SUITE_P(Formats, FieldExportRefusal, testing::ValuesIn(kFormatRefusals));

}  // namespace
