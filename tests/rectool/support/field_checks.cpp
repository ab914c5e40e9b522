/*
 * Checks miniSEED bytes and SAC files against the segments that segmentsOf makes from the input
 * traces. The miniSEED checks step through the output one record length at a time, decode the
 * header with recordAt, and keep a position per channel, so channels may interleave while the
 * records of one channel must follow its segments in order. The SAC checks work on files already
 * read into memory, whether found in a directory or converted from miniSEED by mseed2sac. Failures
 * are reported through gtest; a failed ASSERT leaves just the function it stands in, so the
 * calling test runs on.
 */
#include "rectool/support/field_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace field {

namespace {

namespace fs = std::filesystem;
using rectool::MseedEncoding;

// Reads big-endian and unsigned, so the result lies in 0 to 65535 and a signed field has to be
// cast by the caller. The bytes 0x03 0xE8 give 3 * 256 + 232 = 1000.
std::int32_t be16(const std::uint8_t* at) {
    return std::int32_t{at[0]} << 8 | at[1];
}

std::string trimmed(const std::uint8_t* at, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(at), length);
    // For a field of nothing but spaces find_last_not_of returns npos, and npos + 1 wraps to 0, so
    // the whole text is erased and a blank code reads as an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Maps to the encoding codes of blockette 1000. steim2 leaves the switch for the last return, so a
// value comes back on every path.
std::int32_t encodingNumber(MseedEncoding encoding) {
    switch (encoding) {
        case MseedEncoding::steim1:
            return 10;
        case MseedEncoding::int16:
            return 1;
        case MseedEncoding::int32:
            return 3;
        case MseedEncoding::steim2:
            break;
    }
    return 11;
}

// Finds the smallest power of two that is not below recordLength: 512 gives 9 and 4096 gives 12.
std::int32_t exponentOf(std::int32_t recordLength) {
    std::int32_t exponent = 0;
    while ((1 << exponent) < recordLength) {
        ++exponent;
    }
    return exponent;
}

// Covers the fields that are alike in all records of an export. Channel, start time and sample
// count depend on the position in the traces and are left to expectRecordsOfSegments. These are
// EXPECTs, so one wrong field does not hide the others.
void expectRecordHeader(const Record& record, const Traces& traces, const Codes& codes,
                        MseedEncoding encoding, std::int32_t recordLength) {
    EXPECT_EQ(record.quality, 'D');
    EXPECT_EQ(record.network, codes.network);
    EXPECT_EQ(record.station, codes.station);
    EXPECT_EQ(record.location, codes.location);
    EXPECT_EQ(record.tenthsOfMs, 0);
    // SEED multiplies a positive factor by a positive multiplier, so 200 and 1 mean 200 samples
    // per second.
    EXPECT_EQ(record.rateFactor, traces.sampleRate);
    EXPECT_EQ(record.rateMultiplier, 1);
    EXPECT_EQ(record.blockettes, 1);
    EXPECT_EQ(record.firstBlockette, 48);
    // Steim frames are 64 bytes, aligned to 64 in the record.
    const bool steim = encoding == MseedEncoding::steim1 || encoding == MseedEncoding::steim2;
    // The 48-byte fixed header and the 8-byte blockette end at 56, where plain integers may begin
    // at once.
    EXPECT_EQ(record.dataOffset, steim ? 64 : 56);
    EXPECT_EQ(record.blocketteType, 1000);
    EXPECT_EQ(record.nextBlockette, 0);
    EXPECT_EQ(record.encoding, encodingNumber(encoding));
    // In blockette 1000 the value 1 means big-endian, the order in which be16 reads the header.
    EXPECT_EQ(record.byteOrder, 1);
    EXPECT_EQ(record.lengthExponent, exponentOf(recordLength));
}

// Float words whose values expectSacHeaderAndSamples checks. expectSacUndefinedElsewhere skips
// them, so a word the export newly sets has to be added here and checked there, or the undefined
// check fails.
const std::set<int> kSetFloats = {sac::DELTA, sac::DEPMIN, sac::DEPMAX,
                                  sac::B,     sac::E,      sac::DEPMEN};
// Those of the station, which expectSacHeaderAndSamples checks.
const std::set<int> kStationFloats = {sac::STLA, sac::STLO,  sac::STEL,
                                      sac::STDP, sac::CMPAZ, sac::CMPINC};
const std::set<int> kSetInts = {sac::NZYEAR, sac::NZJDAY, sac::NZHOUR, sac::NZMIN,
                                sac::NZSEC,  sac::NZMSEC, sac::NVHDR,  sac::NPTS,
                                sac::IFTYPE, sac::IZTYPE, sac::LEVEN};

// Fills a text to the fixed width of a SAC text field. The text must not be longer than length,
// because the subtraction is unsigned.
std::string padded(const std::string& text, std::size_t length = 8) {
    return text + std::string(length - text.size(), ' ');
}

}  // namespace

// Offsets count from 0 at the start of the record. The blockette is reached through the offset
// stored in the header, so the bytes up to that offset plus 6 must be readable as well.
Record recordAt(const std::uint8_t* r) {
    Record record;
    // Kept as text so that the comparison also covers the leading zeros.
    record.sequence = std::string(reinterpret_cast<const char*>(r), 6);
    record.quality = static_cast<char>(r[6]);
    record.station = trimmed(r + 8, 5);
    record.location = trimmed(r + 13, 2);
    record.channel = trimmed(r + 15, 3);
    record.network = trimmed(r + 18, 2);
    // The fraction of the second counts in tenths of a millisecond: 1234 is split into 123 ms and
    // 4 tenths.
    const std::int32_t fract = be16(r + 28);
    record.startMs = instantOf(be16(r + 20), be16(r + 22), r[24], r[25], r[26], fract / 10);
    record.tenthsOfMs = fract % 10;
    record.samples = be16(r + 30);
    // The cast restores the sign, since SEED gives factor and multiplier a meaning when negative:
    // 0xFFF6 is 65526 from be16 and -10 after the cast.
    record.rateFactor = static_cast<std::int16_t>(be16(r + 32));
    record.rateMultiplier = static_cast<std::int16_t>(be16(r + 34));
    record.blockettes = r[39];
    record.dataOffset = be16(r + 44);
    record.firstBlockette = be16(r + 46);
    const std::uint8_t* blockette = r + record.firstBlockette;
    record.blocketteType = be16(blockette);
    record.nextBlockette = be16(blockette + 2);
    record.encoding = blockette[4];
    record.byteOrder = blockette[5];
    record.lengthExponent = blockette[6];
    return record;
}

void expectRecordsOfSegments(std::span<const std::uint8_t> output, const Traces& traces,
                             const Codes& codes, MseedEncoding encoding,
                             std::int32_t recordLength) {
    // The loop below reads a header at each multiple of recordLength, so a part record at the end
    // must stop the check before it is read.
    ASSERT_EQ(output.size() % static_cast<std::size_t>(recordLength), 0U);
    // The place of the next expected sample of one channel: which segment, and how many of its
    // samples earlier records have covered.
    struct Cursor {
        std::vector<Segment> segments;
        std::size_t segment = 0;
        std::size_t sample = 0;
    };
    std::map<std::string, Cursor> cursors;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        // Codes and channels pair up by index, so codes needs at least one channel code for each
        // channel of the traces.
        cursors[codes.channels[c]].segments = segmentsOf(traces.channels[c], traces.msPerSample);
    }
    for (std::size_t at = 0, n = 1; at < output.size();
         at += static_cast<std::size_t>(recordLength), ++n) {
        const Record record = recordAt(output.data() + at);
        char sequence[8];
        // Record 1 must read "000001". The numbers run over the whole output, not per channel.
        std::snprintf(sequence, sizeof sequence, "%06zu", n);
        ASSERT_EQ(record.sequence, sequence);
        expectRecordHeader(record, traces, codes, encoding, recordLength);
        // Has to come before the lookup, as operator[] would quietly add an empty cursor for an
        // unknown channel.
        ASSERT_TRUE(cursors.count(record.channel)) << record.channel;
        Cursor& cursor = cursors[record.channel];
        ASSERT_LT(cursor.segment, cursor.segments.size()) << "record " << n;
        const Segment& segment = cursor.segments[cursor.segment];
        // With 400 samples already covered at 5 ms each, the record must start 2000 ms after its
        // segment.
        EXPECT_EQ(record.startMs,
                  segment.startMs + static_cast<std::int64_t>(cursor.sample) * traces.msPerSample)
            << "record " << n;
        // A record without samples would leave the cursor where it was and prove nothing.
        ASSERT_GT(record.samples, 0);
        cursor.sample += static_cast<std::size_t>(record.samples);
        ASSERT_LE(cursor.sample, segment.samples.size())
            << "record " << n << " runs past its segment";
        // The segment ends only on an exact match. A record that reached across a gap would have
        // gone past the size and stopped above.
        if (cursor.sample == segment.samples.size()) {
            ++cursor.segment;
            cursor.sample = 0;
        }
    }
    // Finds samples missing at the end: a channel whose records stop early still stands on an
    // unfinished segment.
    for (const auto& [channel, cursor] : cursors) {
        EXPECT_EQ(cursor.segment, cursor.segments.size()) << channel;
    }
}

// Looks at sample counts alone, not at times. A record that leaves its segment unfinished must be
// full, while the one that completes it may be shorter. With full = 7000, a segment of 31000
// samples made of blocks of 12000, 12000 and 7000 must come as four records of 7000 and one of
// 3000; a short record at a block's end fails.
void expectWholeRecordsBeforeTraceEnds(std::span<const std::uint8_t> output, const Traces& traces,
                                       const Codes& codes, std::int32_t recordLength,
                                       std::int32_t full) {
    // The second of the pair is the index of the segment now being filled.
    std::map<std::string, std::pair<std::vector<Segment>, std::size_t>> segments;
    std::map<std::string, std::size_t> sampleOf;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        segments[codes.channels[c]] = {segmentsOf(traces.channels[c], traces.msPerSample), 0};
    }
    std::size_t partial = 0;
    // Bytes after the last whole record are passed over here, whereas expectRecordsOfSegments
    // rejects them.
    for (std::size_t at = 0; at + static_cast<std::size_t>(recordLength) <= output.size();
         at += static_cast<std::size_t>(recordLength)) {
        const Record record = recordAt(output.data() + at);
        // An unknown channel gets an empty list from operator[], and the ASSERT_LT below then
        // fails on 0 < 0.
        auto& [channelSegments, segment] = segments[record.channel];
        std::size_t& sample = sampleOf[record.channel];
        ASSERT_LT(segment, channelSegments.size());
        sample += static_cast<std::size_t>(record.samples);
        if (sample < channelSegments[segment].samples.size()) {
            EXPECT_EQ(record.samples, full) << "record at " << at << " of " << record.channel;
        } else {
            partial += record.samples < full ? 1 : 0;
            ++segment;
            sample = 0;
        }
    }
    // At least one segment must end in a short record, so traces whose segments are all multiples
    // of full do not pass.
    EXPECT_GT(partial, 0U);
}

std::vector<sac::File> sacFilesIn(const std::string& dir) {
    std::vector<sac::File> files;
    // The order of directory entries is unspecified, so callers have to find a file by its
    // contents and not by its place in the result.
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".SAC" && extension != ".sac") {
            continue;
        }
        std::string why;
        auto file = sac::read(entry.path().string(), why);
        EXPECT_TRUE(file) << why;
        // EXPECT_TRUE does not return, so a file that could not be read must be kept from the
        // dereference. It is reported and left out.
        if (file) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

std::vector<sac::File> throughMseed2sac(const std::string& mseed2sac,
                                        std::span<const std::uint8_t> output) {
    TempDir dir;
    writeFile(dir.file("export.mseed"), output);
    // The converter runs inside dir, and its SAC files are looked for in the same place. They are
    // read into memory before dir goes out of scope.
    const RunResult run = runProgram({mseed2sac, "export.mseed"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Without the first letter the search matches both "Error" and "error", and likewise for
    // warnings, which may be printed even when the status is 0.
    EXPECT_EQ(run.err.find("rror"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("arning"), std::string::npos) << run.err;
    return sacFilesIn(dir.path());
}

std::vector<std::int16_t> samplesOf(const sac::File& file) {
    std::vector<std::int16_t> samples;
    for (const float value : file.samples) {
        samples.push_back(static_cast<std::int16_t>(value));
        // The cast drops a fraction, and comparing back reveals it: 12.5 becomes 12, which
        // differs. Every 16-bit integer is exact in a float, so whole values pass.
        EXPECT_EQ(static_cast<float>(samples.back()), value);
    }
    return samples;
}

// Each segment must find its file, and the number of files must equal that of segments, which
// together rule out missing and surplus files.
void expectSegmentsInSac(const std::vector<sac::File>& files, const Traces& traces,
                         const Codes& codes) {
    std::size_t segmentCount = 0;
    for (std::size_t c = 0; c < traces.channels.size(); ++c) {
        for (const Segment& segment : segmentsOf(traces.channels[c], traces.msPerSample)) {
            ++segmentCount;
            // The channel alone is not enough, as all segments of one channel share it; the start
            // time tells them apart.
            const auto file = std::find_if(files.begin(), files.end(), [&](const sac::File& f) {
                return f.field(sac::KCMPNM) == codes.channels[c] && f.startMs() == segment.startMs;
            });
            // Must be an ASSERT, because the lines below dereference the iterator.
            ASSERT_NE(file, files.end()) << codes.channels[c] << " at " << segment.startMs;
            EXPECT_EQ(file->floats[sac::DELTA], static_cast<float>(1.0 / traces.sampleRate));
            EXPECT_EQ(file->floats[sac::B], 0.0F);
            EXPECT_EQ(file->field(sac::KNETWK), codes.network);
            EXPECT_EQ(file->field(sac::KSTNM), codes.station);
            // SAC marks an undefined text with -12345, which is what an empty location has to turn
            // into.
            EXPECT_EQ(file->field(sac::KHOLE), codes.location.empty() ? "-12345" : codes.location);
            EXPECT_TRUE(samplesOf(*file) == segment.samples)
                << codes.channels[c] << " at " << segment.startMs;
        }
    }
    EXPECT_EQ(files.size(), segmentCount);
}

// Needs at least one sample: the size minus one is unsigned, and the least and greatest values are
// dereferenced. Floats are compared exactly, with the expected values computed in double and
// rounded to float once.
void expectSacHeaderAndSamples(const sac::File& file, const rectool::SacTrace& trace,
                               const std::vector<std::int16_t>& samples) {
    const double delta = 1.0 / trace.sampleRate;
    EXPECT_TRUE(file.littleEndian);
    EXPECT_EQ(file.ints[sac::NVHDR], 6);
    EXPECT_EQ(file.ints[sac::NPTS], static_cast<std::int32_t>(samples.size()));
    EXPECT_EQ(file.floats[sac::DELTA], static_cast<float>(delta));
    EXPECT_EQ(file.floats[sac::B], 0.0F);
    // E is the time of the last sample, not the end of its interval: 401 samples at 200 per second
    // give 400 * 0.005 = 2 s.
    EXPECT_EQ(file.floats[sac::E],
              static_cast<float>(static_cast<double>(samples.size() - 1) * delta));
    EXPECT_EQ(file.startMs(), trace.startMs);
    EXPECT_EQ(file.ints[sac::IZTYPE], sac::IB);
    EXPECT_EQ(file.ints[sac::IFTYPE], sac::ITIME);
    EXPECT_EQ(file.ints[sac::LEVEN], 1);
    const auto [least, most] = std::minmax_element(samples.begin(), samples.end());
    double sum = 0;
    for (const std::int16_t sample : samples) {
        sum += sample;
    }
    EXPECT_EQ(file.floats[sac::DEPMIN], static_cast<float>(*least));
    EXPECT_EQ(file.floats[sac::DEPMAX], static_cast<float>(*most));
    EXPECT_EQ(file.floats[sac::DEPMEN],
              static_cast<float>(sum / static_cast<double>(samples.size())));
    EXPECT_EQ(file.field(sac::KNETWK), trace.network);
    EXPECT_EQ(file.field(sac::KSTNM), trace.station);
    EXPECT_EQ(file.field(sac::KHOLE), trace.location.empty() ? "-12345" : trace.location);
    EXPECT_EQ(file.field(sac::KCMPNM), trace.channel);
    // These station values are optional in the trace, and an absent one must appear as the
    // undefined float rather than as 0.
    for (const auto& [word, value] :
         {std::pair{sac::STLA, trace.latitude}, std::pair{sac::STLO, trace.longitude},
          std::pair{sac::STEL, trace.elevation}, std::pair{sac::STDP, trace.depth},
          std::pair{sac::CMPAZ, trace.azimuth}, std::pair{sac::CMPINC, trace.inclination}}) {
        EXPECT_EQ(file.floats[word], value ? static_cast<float>(*value) : sac::kUndefinedFloat)
            << "float word " << static_cast<int>(word);
    }
    EXPECT_TRUE(samplesOf(file) == samples);
}

// Complements expectSacHeaderAndSamples: the words skipped here are those whose values are checked
// there. A SAC header has 70 float words, then 40 integer words, then 192 characters of text.
void expectSacUndefinedElsewhere(const sac::File& file, const rectool::SacTrace& trace) {
    for (int k = 0; k < 70; ++k) {
        if (kSetFloats.count(k) == 0 && kStationFloats.count(k) == 0) {
            EXPECT_EQ(file.floats[static_cast<std::size_t>(k)], sac::kUndefinedFloat)
                << "float word " << k;
        }
    }
    for (int k = 0; k < 40; ++k) {
        if (kSetInts.count(k) == 0) {
            // The message counts words from the start of the header, where the integers follow the
            // 70 floats.
            EXPECT_EQ(file.ints[static_cast<std::size_t>(k)], sac::kUndefinedInt)
                << "word " << 70 + k;
        }
    }
    // KSTNM, KEVNM, KHOLE, then KO, KA, KT0 to KT9, KF and KUSER0 to KUSER2,
    // then KCMPNM, KNETWK, KDATRD and KINST.
    std::string expected = padded(trace.station) + padded("-12345", 16) +
                           padded(trace.location.empty() ? "-12345" : trace.location);
    // The sixteen fields from KO to KUSER2: 2 + 10 + 1 + 3.
    for (int field = 0; field < 16; ++field) {
        expected += padded("-12345");
    }
    expected += padded(trace.channel) + padded(trace.network) + padded("-12345") + padded("-12345");
    // Compares the whole text area at once, so the padding with spaces and the order of the fields
    // are checked too.
    EXPECT_EQ(std::string(file.text.begin(), file.text.end()), expected);
}

}  // namespace field
