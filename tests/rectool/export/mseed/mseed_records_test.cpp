// miniSEED records as the export's workers pack them and its writer
// numbers them, read back by the field's own converter mseed2sac: every
// sample, start time, sample rate and code, across a gap, an overlap and
// midnight, for each encoding and two record lengths; and the records
// themselves: whole, numbered over the output, each starting at the full
// time of its first sample, none spanning a gap or an overlap.

#include "rectool/export/mseed/mseed_records.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rectool/station/station_codes.h"
#include "rectool/support/field_checks.h"
#include "rectool/support/field_traces.h"
#include "rectool/support/sac_reader.h"
#include "support/run_binary.h"

namespace {

using rectool::MseedEncoding;
using rectool::MseedStream;
using rectool::TimedSamples;

const std::string kMseed2sac = RECTOOL_MSEED2SAC;

using field::Codes;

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
    rectool::MseedSequence sequence;
    const std::size_t blocks = traces.channels[0].size();
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t c = 0; c < traces.channels.size(); ++c) {
            const std::size_t perCall = c == 0 ? 1 : 3;
            if ((b + 1) % perCall != 0 && b + 1 != blocks) {
                continue;
            }
            std::vector<TimedSamples> runs;
            for (std::size_t k = b - b % perCall; k <= b; ++k) {
                const field::Block& block = traces.channels[c][k];
                runs.push_back({block.startMs, block.samples});
            }
            std::vector<std::uint8_t> packed;
            EXPECT_TRUE(rectool::packMseedRecords(
                streamOf(traces, codes, c, encoding, recordLength), runs, packed));
            sequence.renumber(packed, recordLength);
            output.insert(output.end(), packed.begin(), packed.end());
        }
    }
    return output;
}

std::int32_t be16(const std::uint8_t* at) {
    return std::int32_t{at[0]} << 8 | at[1];
}

std::vector<sac::File> throughMseed2sac(const std::vector<std::uint8_t>& output) {
    return field::throughMseed2sac(kMseed2sac, output);
}

struct Packing {
    MseedEncoding encoding;
    const char* name;
    std::int32_t recordLength;
};

void PrintTo(const Packing& packing, std::ostream* out) {
    *out << packing.name << " in " << packing.recordLength;
}

class ThroughMseed2sac : public testing::TestWithParam<Packing> {
  protected:
    void SetUp() override {
        if (kMseed2sac.empty()) {
            GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
        }
    }
};

TEST_P(ThroughMseed2sac, GivesEverySampleTimeRateAndCodeAcrossGapOverlapAndMidnight) {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto output = exportRecords(traces, codes, GetParam().encoding, GetParam().recordLength);
    field::expectRecordsOfSegments(output, traces, codes, GetParam().encoding,
                                   GetParam().recordLength);
    field::expectSegmentsInSac(throughMseed2sac(output), traces, codes);
}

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
    const std::vector<std::int32_t> channels = {1, 2};
    std::string why;
    const auto resolved = rectool::resolveStationCodes({}, channels, traces.sampleRate, why);
    ASSERT_TRUE(resolved) << why;
    const Codes codes{resolved->network, resolved->station, resolved->location, resolved->channels};
    EXPECT_EQ(codes.channels, (std::vector<std::string>{"HH1", "HH2"}));
    const auto output = exportRecords(traces, codes, MseedEncoding::steim2, 4096);
    field::expectRecordsOfSegments(output, traces, codes, MseedEncoding::steim2, 4096);
    field::expectSegmentsInSac(throughMseed2sac(output), traces, codes);
}

// Steim-2 fits up to 7 samples of small differences into a word, more into
// 65536 bytes than a record's 16-bit count can say.
TEST(Mseed, NoRecordHoldsMoreSamplesThanItsCountCanSay) {
    const field::Traces traces = field::flat(300000);
    const Codes codes{"XX", "STA", "", {"HH1"}};
    const auto output = exportRecords(traces, codes, MseedEncoding::steim2, 65536);
    field::expectRecordsOfSegments(output, traces, codes, MseedEncoding::steim2, 65536);
    if (!kMseed2sac.empty()) {
        field::expectSegmentsInSac(throughMseed2sac(output), traces, codes);
    }
}

// At 3 per second the full times are 333 ms apart: each record starts at
// its first sample's full time, not where the nominal rate would put it.
TEST(Mseed, RecordsStartAtTheFullTimesWhereTheRateDoesNotDivideASecond) {
    field::Traces traces = field::flat(5000);
    traces.sampleRate = 3;
    traces.msPerSample = 333;
    for (std::size_t k = 0; k < traces.channels[0][0].samples.size(); ++k) {
        traces.channels[0][0].samples[k] =
            static_cast<std::int16_t>(static_cast<std::int32_t>(k * 7919 % 65536) - 32768);
    }
    const Codes codes{"XX", "STA", "", {"MH1"}};
    const auto output = exportRecords(traces, codes, MseedEncoding::int32, 512);
    ASSERT_GT(output.size() / 512, 10U);
    field::expectRecordsOfSegments(output, traces, codes, MseedEncoding::int32, 512);
}

TEST(Mseed, PacksTheSameRecordsOnManyThreadsAtOnce) {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto expected = exportRecords(traces, codes, MseedEncoding::steim2, 512);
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
    for (const auto& output : outputs) {
        EXPECT_TRUE(output == expected);
    }
}

// libmseed would force the byte orders that these name, and write headers
// that contradict their blockette 1000.
TEST(Mseed, RecordsAreBigEndianWhateverTheEnvironmentAsks) {
    ASSERT_EQ(setenv("PACK_HEADER_BYTEORDER", "0", 1), 0);
    ASSERT_EQ(setenv("PACK_DATA_BYTEORDER", "0", 1), 0);
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto output = exportRecords(traces, codes, MseedEncoding::int16, 512);
    unsetenv("PACK_HEADER_BYTEORDER");
    unsetenv("PACK_DATA_BYTEORDER");
    field::expectRecordsOfSegments(output, traces, codes, MseedEncoding::int16, 512);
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
    for (const std::int32_t length : {0, 128, 1000, 131072}) {
        std::vector<std::uint8_t> out(3, 9);
        EXPECT_FALSE(rectool::packMseedRecords(
            streamOf(traces, codes, 0, MseedEncoding::steim2, length), runs, out));
        EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 9, 9})) << length;
    }
    std::vector<std::uint8_t> out;
    const std::vector<TimedSamples> empty = {{0, none}, {1000, none}};
    EXPECT_TRUE(rectool::packMseedRecords(streamOf(traces, codes, 0, MseedEncoding::steim2, 512),
                                          empty, out));
    EXPECT_TRUE(out.empty());
}

// Without a flush only whole records are packed, the rest left to the
// samples that follow; plain integers fill a record with a count that the
// length fixes (libmseed itself would pack a partly filled 16-bit record).
TEST(Mseed, PacksOnlyWholeRecordsWithoutAFlush) {
    const field::Traces traces = field::acrossGapOverlapAndMidnight();
    const Codes codes;
    const auto& block = traces.channels[0][0];
    const std::vector<TimedSamples> runs = {{block.startMs, block.samples}};
    for (const auto& [encoding, bytes] :
         {std::pair{MseedEncoding::int16, 2}, std::pair{MseedEncoding::int32, 4},
          std::pair{MseedEncoding::steim2, 0}}) {
        std::vector<std::uint8_t> out;
        const auto packed = rectool::packMseedRecords(streamOf(traces, codes, 0, encoding, 512),
                                                      runs, out, rectool::MseedFlush::wholeRecords);
        ASSERT_TRUE(packed);
        ASSERT_LT(*packed, block.samples.size());
        std::size_t counted = 0;
        for (std::size_t at = 0; at < out.size(); at += 512) {
            const field::Record record = field::recordAt(out.data() + at);
            if (bytes > 0) {
                EXPECT_EQ(record.samples, (512 - 56) / bytes);
            }
            counted += static_cast<std::size_t>(record.samples);
        }
        EXPECT_EQ(counted, *packed);
        if (bytes > 0) {
            EXPECT_GT(block.samples.size() - *packed, 0U);
            EXPECT_LT(block.samples.size() - *packed, static_cast<std::size_t>((512 - 56) / bytes));
        }
    }
}

TEST(Mseed, RecordLengthsArePowersOfTwoFrom256To65536) {
    for (std::int64_t length = 0; length <= 200000; ++length) {
        const bool power = length > 0 && (length & (length - 1)) == 0;
        EXPECT_EQ(rectool::isMseedRecordLength(length), power && length >= 256 && length <= 65536)
            << length;
    }
}

TEST(Mseed, SequenceNumbersRunOnFrom1After999999) {
    std::vector<std::uint8_t> records(1000 * 256, '0');
    rectool::MseedSequence sequence;
    for (int k = 0; k < 1000; ++k) {
        sequence.renumber(records, 256);
    }
    EXPECT_EQ(sequence.next(), 2);
    EXPECT_EQ(std::string(records.begin() + 998 * 256, records.begin() + 998 * 256 + 6), "999999");
    EXPECT_EQ(std::string(records.begin() + 999 * 256, records.begin() + 999 * 256 + 6), "000001");
    sequence.renumber(std::span(records).first(512), 256);
    EXPECT_EQ(std::string(records.begin() + 256, records.begin() + 256 + 6), "000003");
    EXPECT_EQ(sequence.next(), 4);
}

}  // namespace
