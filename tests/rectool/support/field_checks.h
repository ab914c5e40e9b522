#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rectool/export/mseed/mseed_records.h"
#include "rectool/export/sac/sac_file.h"
#include "rectool/support/field_traces.h"
#include "rectool/support/sac_reader.h"

// Checks of what the writers of the field's formats wrote, shared by their
// unit tests and the end-to-end tests of `rectool export`: the miniSEED
// records read from the format's byte offsets and through the field's own
// converter mseed2sac, and the SAC headers read by the tests' own reader.

namespace field {

// The codes of an export; one channel code per channel of the traces.
struct Codes {
    std::string network = "Z9";
    std::string station = "AB123";
    std::string location = "10";
    std::vector<std::string> channels = {"HHZ", "HN1"};
};

// The fixed header and blockette 1000 of a record.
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

[[nodiscard]] Record recordAt(const std::uint8_t* record);

// Checks each record's header, the sequence numbers 1, 2, ... over the
// output, and that the records of each channel, in output order, start at
// the full time of the next sample of its segments and never run past the
// end of a segment.
void expectRecordsOfSegments(std::span<const std::uint8_t> output, const Traces& traces,
                             const Codes& codes, rectool::MseedEncoding encoding,
                             std::int32_t recordLength);

// Every record but the last of each segment of its channel holds `full`
// samples: records run on across the blocks the samples came in.
void expectWholeRecordsBeforeTraceEnds(std::span<const std::uint8_t> output, const Traces& traces,
                                       const Codes& codes, std::int32_t recordLength,
                                       std::int32_t full);

// The SAC files that mseed2sac (its path given) writes for the records,
// one per continuous trace.
[[nodiscard]] std::vector<sac::File> throughMseed2sac(const std::string& mseed2sac,
                                                      std::span<const std::uint8_t> output);

// The SAC files of a directory, read by the tests' reader.
[[nodiscard]] std::vector<sac::File> sacFilesIn(const std::string& dir);

// A file's samples, each a whole 16-bit value.
[[nodiscard]] std::vector<std::int16_t> samplesOf(const sac::File& file);

// Every segment of every channel is one SAC file of its samples, start,
// sample rate and codes, and there are no other files.
void expectSegmentsInSac(const std::vector<sac::File>& files, const Traces& traces,
                         const Codes& codes);

// Every header word the export sets, as the trace and the samples give it
// (the station's words undefined where it gives none), and the samples.
void expectSacHeaderAndSamples(const sac::File& file, const rectool::SacTrace& trace,
                               const std::vector<std::int16_t>& samples);

// Every word but those the export sets, the station's among them, holds
// SAC's undefined value.
void expectSacUndefinedElsewhere(const sac::File& file, const rectool::SacTrace& trace);

}  // namespace field
