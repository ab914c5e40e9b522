// miniSEED records as the export's workers pack them and its writer
// numbers them, read back by the field's own converter mseed2sac: every
// sample, start time, sample rate and code, across a gap, an overlap and
// midnight, for each encoding and two record lengths; and the records
// themselves: whole, numbered over the output, each starting at the full
// time of its first sample, none spanning a gap or an overlap.

#include "rectool/mseed_records.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rectool/field_traces.h"
#include "rectool/sac_reader.h"
#include "rectool/station_codes.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
using rectool::MseedEncoding;
using rectool::MseedStream;
using rectool::TimedSamples;

// The converter's path, set by the build. Where it is empty, the tests that need the converter
// skip, or leave out that part of their checks.
const std::string kMseed2sac = RECTOOL_MSEED2SAC;

// The codes of one export. channels runs parallel to the channels of the traces: entry c names
// channel c, and the names must differ, since the checks tell the channels apart by them.
struct Codes {
    std::string network = "Z9";
    std::string station = "AB123";
    std::string location = "10";
    std::vector<std::string> channels = {"HHZ", "HN1"};
};

// Fills the stream by position, so the order here must follow the order of MseedStream's members.
// channel is an index from 0.
MseedStream streamOf(const field::Traces& traces, const Codes& codes, std::size_t channel,
                     MseedEncoding encoding, std::int32_t recordLength) {
    return {codes.network,     codes.station,      codes.location, codes.channels[channel],
            traces.sampleRate, traces.msPerSample, encoding,       recordLength};
}

// The export: its workers pack each channel's blocks, channel 1 one block a
// call, channel 2 three consecutive blocks a call, which may hold a gap or
// an overlap; its writer numbers each call's records in block order.
std::vector<std::uint8_t> exportRecords(const field::Traces& traces, const Codes& codes,
                                        MseedEncoding encoding, std::int32_t recordLength) {
    std::vector<std::uint8_t> output;
    // One sequence serves all channels, so the numbers run over the whole output and not per
    // channel.
    rectool::MseedSequence sequence;
    // The first channel's block count stands for all, so every channel needs as many blocks.
    const std::size_t blocks = traces.channels[0].size();
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t c = 0; c < traces.channels.size(); ++c) {
            const std::size_t perCall = c == 0 ? 1 : 3;
            // A call is due when its group of blocks is full or the blocks end. With 7 blocks,
            // channel 2 is packed at b = 2, 5 and 6, for blocks 0 to 2, 3 to 5, and 6 alone.
            if ((b + 1) % perCall != 0 && b + 1 != blocks) {
                continue;
            }
            std::vector<TimedSamples> runs;
            // Steps back to the start of the group: at b = 5 with 3 a call, k runs from 3 to 5.
            for (std::size_t k = b - b % perCall; k <= b; ++k) {
                const field::Block& block = traces.channels[c][k];
                runs.push_back({block.startMs, block.samples});
            }
            std::vector<std::uint8_t> packed;
            EXPECT_TRUE(rectool::packMseedRecords(
                streamOf(traces, codes, c, encoding, recordLength), runs, packed));
            // Numbered only after packing, since how many records the earlier calls made is known
            // only in output order.
            sequence.renumber(packed, recordLength);
            output.insert(output.end(), packed.begin(), packed.end());
        }
    }
    return output;
}

// The fixed header and blockette 1000 of a record, read from the format's
// byte offsets.
struct Record {
    std::string sequence;
    char quality = 0;
    std::string station, location, channel, network;
    std::int64_t startMs = 0;
    std::int32_t tenthsOfMs = 0;  // of the start time: never any
    std::int32_t samples = 0;
    std::int32_t rateFactor = 0;
    std::int32_t rateMultiplier = 0;
    std::int32_t blockettes = 0;
    std::int32_t dataOffset = 0;
    std::int32_t firstBlockette = 0;
    std::int32_t blocketteType = 0;
    std::int32_t nextBlockette = 0;
    std::int32_t encoding = 0;
    std::int32_t byteOrder = 0;
    std::int32_t lengthExponent = 0;
};

// Reads a big-endian 16-bit value as 0 to 65535. A field that is signed must be cast to 16 bits by
// the caller.
std::int32_t be16(const std::uint8_t* at) {
    return std::int32_t{at[0]} << 8 | at[1];
}

// Header codes are padded with spaces on the right. For a field of spaces alone the search gives
// npos, and npos + 1 is 0, so the whole text goes and a blank location compares equal to an empty
// one.
std::string trimmed(const std::uint8_t* at, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(at), length);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Decodes without judging: the values are checked in expectRecordsOfSegments. r must point to a
// whole record.
Record recordAt(const std::uint8_t* r) {
    Record record;
    record.sequence = std::string(reinterpret_cast<const char*>(r), 6);
    record.quality = static_cast<char>(r[6]);
    record.station = trimmed(r + 8, 5);
    record.location = trimmed(r + 13, 2);
    record.channel = trimmed(r + 15, 3);
    record.network = trimmed(r + 18, 2);
    // The header's fraction of a second counts units of 0.1 ms: 1234 is 123 ms, which go into
    // startMs, and 4 tenths, which are kept apart so that a test can demand 0.
    const std::int32_t fract = be16(r + 28);
    record.startMs = field::instantOf(be16(r + 20), be16(r + 22), r[24], r[25], r[26], fract / 10);
    record.tenthsOfMs = fract % 10;
    record.samples = be16(r + 30);
    // The rate factor and multiplier are signed in the format, where a negative value turns the
    // rate into a period or a divisor, so the sign has to survive be16.
    record.rateFactor = static_cast<std::int16_t>(be16(r + 32));
    record.rateMultiplier = static_cast<std::int16_t>(be16(r + 34));
    record.blockettes = r[39];
    record.dataOffset = be16(r + 44);
    record.firstBlockette = be16(r + 46);
    // Found through the offset the header gives, as a reader of the format would find it, not at
    // an assumed place.
    const std::uint8_t* blockette = r + record.firstBlockette;
    record.blocketteType = be16(blockette);
    record.nextBlockette = be16(blockette + 2);
    record.encoding = blockette[4];
    record.byteOrder = blockette[5];
    record.lengthExponent = blockette[6];
    return record;
}

// The format's own codes for the encodings, written out here so that the packer's numbers are
// checked against an independent list.
std::int32_t encodingNumber(MseedEncoding encoding) {
    switch (encoding) {
        case MseedEncoding::steim1:
            return 10;
        case MseedEncoding::int16:
            return 1;
        case MseedEncoding::int32:
            return 3;
        // Leaves the switch for the return below it. With no default, a compiler can warn when a
        // new encoding is not handled.
        case MseedEncoding::steim2:
            break;
    }
    return 11;
}

// Blockette 1000 states the record length as a power of two: 512 gives 9, 4096 gives 12 and 65536
// gives 16.
std::int32_t exponentOf(std::int32_t recordLength) {
    std::int32_t exponent = 0;
    while ((1 << exponent) < recordLength) {
        ++exponent;
    }
    return exponent;
}

// Checks each record's header, and that the records of each channel, in
// output order, start at the full time of the next sample of its segments
// and never run past the end of a segment.
void expectRecordsOfSegments(const std::vector<std::uint8_t>& output, const field::Traces& traces,
                             const Codes& codes, MseedEncoding encoding,
                             std::int32_t recordLength) {
    ASSERT_EQ(output.size() % static_cast<std::size_t>(recordLength), 0U);
    // The place of the next sample expected of a channel: a segment, and an index into it. Each
    // record moves it on by its sample count.
    struct Cursor {
        std::vector<field::Segment> segments;
        std::size_t segment = 0;
        std::size_t sample = 0;
    };
    std::map<std::string, Cursor> cursors;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        cursors[codes.channels[c]].segments =
            field::segmentsOf(traces.channels[c], traces.msPerSample);
    }
    // n counts records from 1 over all channels, in step with the sequence numbers; the six digits
    // hold as long as an output stays under a million records.
    for (std::size_t at = 0, n = 1; at < output.size();
         at += static_cast<std::size_t>(recordLength), ++n) {
        const Record record = recordAt(output.data() + at);
        char sequence[8];
        std::snprintf(sequence, sizeof sequence, "%06zu", n);
        ASSERT_EQ(record.sequence, sequence);
        EXPECT_EQ(record.quality, 'D');
        EXPECT_EQ(record.network, codes.network);
        EXPECT_EQ(record.station, codes.station);
        EXPECT_EQ(record.location, codes.location);
        EXPECT_EQ(record.tenthsOfMs, 0);
        // The header carries the nominal rate as a whole number, even where the sample interval is
        // a rounded one, as with 3 per second and 333 ms.
        EXPECT_EQ(record.rateFactor, traces.sampleRate);
        EXPECT_EQ(record.rateMultiplier, 1);
        EXPECT_EQ(record.blockettes, 1);
        // The fixed header takes 48 bytes and blockette 1000 follows it at once. Its 8 bytes end
        // at 56, where integer data starts; Steim data waits for the next multiple of 64.
        EXPECT_EQ(record.firstBlockette, 48);
        // Steim frames are 64 bytes, aligned to 64 in the record.
        const bool steim = encoding == MseedEncoding::steim1 || encoding == MseedEncoding::steim2;
        EXPECT_EQ(record.dataOffset, steim ? 64 : 56);
        EXPECT_EQ(record.blocketteType, 1000);
        // Zero ends the chain of blockettes.
        EXPECT_EQ(record.nextBlockette, 0);
        EXPECT_EQ(record.encoding, encodingNumber(encoding));
        EXPECT_EQ(record.byteOrder, 1);
        EXPECT_EQ(record.lengthExponent, exponentOf(recordLength));
        // Must come before the lookup below, which would otherwise add an empty cursor for an
        // unknown channel code.
        ASSERT_TRUE(cursors.count(record.channel)) << record.channel;
        Cursor& cursor = cursors[record.channel];
        // Fails on a record that comes after all segments of its channel are used up, before the
        // index would run past them.
        ASSERT_LT(cursor.segment, cursor.segments.size()) << "record " << n;
        const field::Segment& segment = cursor.segments[cursor.segment];
        // The start follows from the samples already seen: 100 samples into a segment at 333 ms
        // each, the next record must start 33300 ms after the segment does.
        EXPECT_EQ(record.startMs,
                  segment.startMs + static_cast<std::int64_t>(cursor.sample) * traces.msPerSample)
            << "record " << n;
        // A record without samples would leave the cursor where it was and pass unnoticed.
        ASSERT_GT(record.samples, 0);
        cursor.sample += static_cast<std::size_t>(record.samples);
        ASSERT_LE(cursor.sample, segment.samples.size())
            << "record " << n << " runs past its segment";
        // Only a record that ends exactly on the segment's last sample moves on to the next one.
        // One that spans a gap or an overlap has already failed the check above.
        if (cursor.sample == segment.samples.size()) {
            ++cursor.segment;
            cursor.sample = 0;
        }
    }
    // Catches records missing at the end: a cursor has passed its last segment only if every
    // sample was accounted for.
    for (const auto& [channel, cursor] : cursors) {
        EXPECT_EQ(cursor.segment, cursor.segments.size()) << channel;
    }
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The SAC files that mseed2sac writes for the records, one per continuous trace.
std::vector<sac::File> throughMseed2sac(const std::vector<std::uint8_t>& output) {
    TempDir dir;
    // writeFile's stream closes as it returns, so the converter finds the complete file.
    writeFile(dir.file("export.mseed"), output);
    const RunResult run = runProgram({kMseed2sac, "export.mseed"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Without their first letters the words match in either case, as in "Error" and "error". A
    // complaint fails the test even when the exit status is 0.
    EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("arning"), std::string::npos) << run.err;
    std::vector<sac::File> files;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The directory also holds the export itself. Its entries come in no fixed order, so the
        // caller has to search the files rather than index them.
        if (entry.path().extension() != ".SAC") {
            continue;
        }
        std::string why;
        auto file = sac::read(entry.path().string(), why);
        EXPECT_TRUE(file) << why;
        if (file) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

std::vector<std::int16_t> samplesOf(const sac::File& file) {
    std::vector<std::int16_t> samples;
    for (const float value : file.samples) {
        // SAC keeps samples as 32-bit floats, which hold every 16-bit integer exactly. Comparing
        // after the cast exposes a value with a fraction or out of range.
        samples.push_back(static_cast<std::int16_t>(value));
        EXPECT_EQ(static_cast<float>(samples.back()), value);
    }
    return samples;
}

// Every segment of every channel is one SAC file of its samples, start,
// sample rate and codes.
void expectSegmentsInSac(const std::vector<sac::File>& files, const field::Traces& traces,
                         const Codes& codes) {
    // Each segment must find its file, and the total is compared at the end, so a surplus file,
    // such as a trace split in two, fails as well.
    std::size_t segmentCount = 0;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        for (const field::Segment& segment :
             field::segmentsOf(traces.channels[c], traces.msPerSample)) {
            ++segmentCount;
            // Channel code and start time together identify a trace, so the segments of a channel
            // need different start times.
            const auto file = std::find_if(files.begin(), files.end(), [&](const sac::File& f) {
                return f.field(sac::KCMPNM) == codes.channels[c] && f.startMs() == segment.startMs;
            });
            ASSERT_NE(file, files.end()) << codes.channels[c] << " at " << segment.startMs;
            // The interval comes from the nominal rate, not from msPerSample. It is worked out in
            // double and then narrowed, for an exact comparison.
            EXPECT_EQ(file->floats[sac::DELTA], static_cast<float>(1.0 / traces.sampleRate));
            EXPECT_EQ(file->floats[sac::B], 0.0F);
            EXPECT_EQ(file->field(sac::KNETWK), codes.network);
            EXPECT_EQ(file->field(sac::KSTNM), codes.station);
            // SAC writes -12345 for a header field that is not set, which is how an empty location
            // comes out.
            EXPECT_EQ(file->field(sac::KHOLE), codes.location.empty() ? "-12345" : codes.location);
            // Compared as a truth value, so a mismatch names the segment instead of printing its
            // samples.
            EXPECT_TRUE(samplesOf(*file) == segment.samples)
                << codes.channels[c] << " at " << segment.startMs;
        }
    }
    EXPECT_EQ(files.size(), segmentCount);
}

// One parameter of the suite. name goes into the test's name, so it may hold only letters, digits
// and underscores.
struct Packing {
    MseedEncoding encoding;
    const char* name;
    std::int32_t recordLength;
};

void PrintTo(const Packing& packing, std::ostream* out) {
    *out << packing.name << " in " << packing.recordLength;
}

// A skip in SetUp keeps the test body from running, so the body can take the converter for
// granted.
class ThroughMseed2sac : public testing::TestWithParam<Packing> {
  protected:
    void SetUp() override {
        if (kMseed2sac.empty()) {
            GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
        }
    }
};

// Two independent views of one output: the headers decoded here, then the samples as an outside
// program reads them. A fatal failure in the first helper returns only from that helper, so the
// second still runs.
TEST_P(ThroughMseed2sac, GivesEverySampleTimeRateAndCodeAcrossGapOverlapAndMidnight) {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto output = exportRecords(traces, codes, GetParam().encoding, GetParam().recordLength);
    expectRecordsOfSegments(output, traces, codes, GetParam().encoding, GetParam().recordLength);
    expectSegmentsInSac(throughMseed2sac(output), traces, codes);
}

// Every encoding at both lengths. Encoding name and length together must be unique, since they
// form the test's name.
const Packing kPackings[] = {
    {MseedEncoding::steim2, "steim2", 512}, {MseedEncoding::steim2, "steim2", 4096},
    {MseedEncoding::steim1, "steim1", 512}, {MseedEncoding::steim1, "steim1", 4096},
    {MseedEncoding::int16, "int16", 512},   {MseedEncoding::int16, "int16", 4096},
    {MseedEncoding::int32, "int32", 512},   {MseedEncoding::int32, "int32", 4096},
};

INSTANTIATE_TEST_SUITE_P(Mseed, ThroughMseed2sac, testing::ValuesIn(kPackings),
                         [](const testing::TestParamInfo<Packing>& param) {
                             return std::string(param.param.name) + "_" +
                                    std::to_string(param.param.recordLength);
                         });

TEST(Mseed, DefaultCodesAndNoLocationThroughMseed2sac) {
    if (kMseed2sac.empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    // Channel numbers count from 1, unlike the indexes into traces.channels. With no codes given,
    // they become the last character of the default channel codes.
    const std::vector<std::int32_t> channels = {1, 2};
    std::string why;
    const auto resolved = rectool::resolveStationCodes({}, channels, traces.sampleRate, why);
    ASSERT_TRUE(resolved) << why;
    // The resolved codes go through the same checks as chosen ones, so the expectations follow
    // whatever defaults come back; only the channel codes are pinned below.
    const Codes codes{resolved->network, resolved->station, resolved->location, resolved->channels};
    EXPECT_EQ(codes.channels, (std::vector<std::string>{"HH1", "HH2"}));
    const auto output = exportRecords(traces, codes, MseedEncoding::steim2, 4096);
    expectRecordsOfSegments(output, traces, codes, MseedEncoding::steim2, 4096);
    expectSegmentsInSac(throughMseed2sac(output), traces, codes);
}

// Steim-2 fits up to 7 samples of small differences into a word, more into
// 65536 bytes than a record's 16-bit count can say.
TEST(Mseed, NoRecordHoldsMoreSamplesThanItsCountCanSay) {
    // After the first 64 bytes, a 65536-byte record has room for 1023 frames of 15 data words.
    // Less the two words for the first and last sample, that is 15343 words, or 107401 samples at
    // 7 a word, above the 65535 the count can hold.
    const field::Traces traces = field::flat(300000);
    const Codes codes{"XX", "STA", "", {"HH1"}};
    const auto output = exportRecords(traces, codes, MseedEncoding::steim2, 65536);
    expectRecordsOfSegments(output, traces, codes, MseedEncoding::steim2, 65536);
    // Only this part needs the converter. The header checks above run without it, and a wrapped
    // count would already show there as a wrong start time.
    if (!kMseed2sac.empty()) {
        expectSegmentsInSac(throughMseed2sac(output), traces, codes);
    }
}

// At 3 per second the full times are 333 ms apart: each record starts at
// its first sample's full time, not where the nominal rate would put it.
TEST(Mseed, RecordsStartAtTheFullTimesWhereTheRateDoesNotDivideASecond) {
    field::Traces traces = field::flat(5000);
    // Three steps of 333 ms make 999 ms, so full times fall behind the nominal rate by 1 ms a
    // second: sample 300 lies at 99900 ms, not at 100000.
    traces.sampleRate = 3;
    traces.msPerSample = 333;
    // Spreads the samples over the whole 16-bit range in large jumps: -32768, then -24849. As 7919
    // is odd, no value repeats within 65536 samples.
    for (std::size_t k = 0; k < traces.channels[0][0].samples.size(); ++k) {
        traces.channels[0][0].samples[k] =
            static_cast<std::int16_t>(static_cast<std::int32_t>(k * 7919 % 65536) - 32768);
    }
    const Codes codes{"XX", "STA", "", {"MH1"}};
    const auto output = exportRecords(traces, codes, MseedEncoding::int32, 512);
    // Makes sure enough records follow the first for the drift to show. A full record holds (512 -
    // 56) / 4 = 114 samples, so the eleventh starts at sample 1140, at 379620 ms and not at
    // 380000.
    ASSERT_GT(output.size() / 512, 10U);
    expectRecordsOfSegments(output, traces, codes, MseedEncoding::int32, 512);
}

TEST(Mseed, PacksTheSameRecordsOnManyThreadsAtOnce) {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto expected = exportRecords(traces, codes, MseedEncoding::steim2, 512);
    // Sized before the threads start and not resized after, so each thread's reference stays valid
    // and each writes to an element of its own. The traces and codes are shared, but only read.
    std::vector<std::vector<std::uint8_t>> outputs(8);
    std::vector<std::thread> threads;
    for (auto& output : outputs) {
        threads.emplace_back([&traces, &codes, &output] {
            output = exportRecords(traces, codes, MseedEncoding::steim2, 512);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Read only after every thread is joined. Equality with the single-threaded result shows that
    // calls running at the same time do not disturb each other.
    for (const auto& output : outputs) {
        EXPECT_TRUE(output == expected);
    }
}

// libmseed would force the byte orders that these name, and write headers
// that contradict their blockette 1000.
TEST(Mseed, RecordsAreBigEndianWhateverTheEnvironmentAsks) {
    // Set before any packing, where 0 asks for little-endian. The last argument replaces a value
    // that the environment already holds.
    ASSERT_EQ(setenv("PACK_HEADER_BYTEORDER", "0", 1), 0);
    ASSERT_EQ(setenv("PACK_DATA_BYTEORDER", "0", 1), 0);
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto output = exportRecords(traces, codes, MseedEncoding::int16, 512);
    // The environment belongs to the whole process, so it is restored before the checks, whose
    // failure could otherwise carry the setting into later tests.
    unsetenv("PACK_HEADER_BYTEORDER");
    unsetenv("PACK_DATA_BYTEORDER");
    expectRecordsOfSegments(output, traces, codes, MseedEncoding::int16, 512);
    // The first sample of the first record, a big-endian 16-bit integer
    // right after the blockette.
    EXPECT_EQ(static_cast<std::int16_t>(be16(output.data() + 56)),
              traces.channels[0][0].samples[0]);
}

TEST(Mseed, RefusesStreamsOutsideItsLimitsAndPacksNothingOfNoSamples) {
    const field::Traces traces = field::flat(100);
    const Codes codes{"XX", "STA", "", {"HH1"}};
    const std::vector<std::int16_t> none;
    const std::vector<TimedSamples> runs = {{0, traces.channels[0][0].samples}};
    // One length for each way to be wrong: zero, a power of two below the least, no power of two,
    // and a power of two above the most.
    for (const std::int32_t length : {0, 128, 1000, 131072}) {
        // Filled beforehand, so the check below shows that a refusal leaves the caller's buffer as
        // it was.
        std::vector<std::uint8_t> out(3, 9);
        EXPECT_FALSE(rectool::packMseedRecords(
            streamOf(traces, codes, 0, MseedEncoding::steim2, length), runs, out));
        EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 9, 9})) << length;
    }
    std::vector<std::uint8_t> out;
    // Runs without samples are no error: the call succeeds and adds no record, where a refused
    // stream returns false.
    const std::vector<TimedSamples> empty = {{0, none}, {1000, none}};
    EXPECT_TRUE(rectool::packMseedRecords(streamOf(traces, codes, 0, MseedEncoding::steim2, 512),
                                          empty, out));
    EXPECT_TRUE(out.empty());
}

TEST(Mseed, RecordLengthsArePowersOfTwoFrom256To65536) {
    for (std::int64_t length = 0; length <= 200000; ++length) {
        // Clearing the lowest set bit leaves 0 only for a power of two: 512 & 511 is 0, 768 & 767
        // is 512. Zero would pass that test too, hence the first condition. The loop runs past
        // 131072, the first power above the limit.
        const bool power = length > 0 && (length & (length - 1)) == 0;
        EXPECT_EQ(rectool::isMseedRecordLength(length), power && length >= 256 && length <= 65536)
            << length;
    }
}

TEST(Mseed, SequenceNumbersRunOnFrom1After999999) {
    // The same 1000 records are renumbered 1000 times, a million numbers in all without a buffer
    // of that size. The last call starts at 999001, so its record 998 gets 999999 and record 999
    // starts again at 1, not at 0.
    std::vector<std::uint8_t> records(1000 * 256, '0');
    rectool::MseedSequence sequence;
    for (int k = 0; k < 1000; ++k) {
        sequence.renumber(records, 256);
    }
    EXPECT_EQ(sequence.next(), 2);
    EXPECT_EQ(std::string(records.begin() + 998 * 256, records.begin() + 998 * 256 + 6), "999999");
    EXPECT_EQ(std::string(records.begin() + 999 * 256, records.begin() + 999 * 256 + 6), "000001");
    // A later call goes on from where the last one stopped: these two records get 2 and 3, which
    // leaves 4 as the next.
    sequence.renumber(std::span(records).first(512), 256);
    EXPECT_EQ(std::string(records.begin() + 256, records.begin() + 256 + 6), "000003");
    EXPECT_EQ(sequence.next(), 4);
}

}  // namespace
