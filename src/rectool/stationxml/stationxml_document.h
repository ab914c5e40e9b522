// rectool/stationxml: the station's StationXML document. Uses station, timeline and output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "rec2txt/timeline.h"
#include "rectool/station/station.h"

// FDSN StationXML 1.2 of a station and the recordings' span, for a data
// centre that takes miniSEED with it: the Network, its Station with its
// place and site, and a Channel for each recording channel with its codes,
// place, orientation, sample rate and, where known, its sensitivity. From
// a StationXML station file its Network, Station and Channel elements are
// copied unchanged, epochs included (less StorageFormat, which 1.2 has no
// more); from TOML or the codes options each Channel's epoch is the span.

namespace rectool {

struct StationXmlRequest {
    const StationMetadata* station = nullptr;  // of every channel of the recordings
    rec2txt::UnixMs start = 0;                 // the first sample
    rec2txt::UnixMs end = 0;                   // one sample interval after the last
    std::int32_t sampleRate = 0;
    rec2txt::UnixMs created = 0;  // the document's Created
    std::string module;           // its Module, "rectool 2.0.0"
};

// The document; nothing, with one message naming every required fact that
// is missing (the station's coordinates, for example).
[[nodiscard]] std::optional<std::string> stationXmlDocument(const StationXmlRequest& request,
                                                            std::string& why);

}  // namespace rectool
