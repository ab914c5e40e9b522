#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rec2txt/timeline.h"

// A station file as read: the field's StationXML (versions 1.0 to 1.2), or
// a short TOML file of rectool's own for users who have none. Both give
// the same facts; which of them fit a recording is the matching's to say
// (station_match.h). The two are told apart by their content: a file whose
// first character other than blanks is "<" is XML.

namespace rectool {

enum class StationForm : std::uint8_t { toml, stationXml };

// How many counts one unit of the ground's motion (or of whatever the
// channel measures) gives, at one frequency.
struct Sensitivity {
    double value = 0;
    double frequency = 0;     // Hz
    std::string inputUnits;   // "M/S"
    std::string outputUnits;  // "COUNTS"

    friend bool operator==(const Sensitivity&, const Sensitivity&) = default;
};

// "629145000 counts per M/S at 1 Hz".
[[nodiscard]] std::string sensitivityText(const Sensitivity& sensitivity);

// One epoch of one channel: TOML gives each channel one, without bounds.
struct ChannelEpoch {
    std::int32_t number = 0;  // TOML: the recording channel it describes; StationXML: 0
    std::string code;
    std::string location;
    std::optional<rec2txt::UnixMs> start;  // none: from the beginning
    std::optional<rec2txt::UnixMs> end;    // none: still open
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;  // m above sea level
    std::optional<double> depth;      // m below the surface
    std::optional<double> azimuth;    // degrees from north
    std::optional<double> dip;        // degrees down from the horizontal
    std::optional<double> sampleRate;
    std::optional<Sensitivity> sensitivity;
    std::size_t station = 0;  // its station, in StationFile::stations
    // Where it stands, for messages: "station.xml:41: <Channel code=...>",
    // or "station.toml:12: channel 1"; and its line.
    std::string where;
    std::uint32_t line = 0;
    // What is wrong with it, the whole message: refused when it is matched.
    std::string problem;
    // StationXML: the element as written, for a document that copies it.
    std::string element;
};

// One station (one Station element: StationXML may give a station in
// several epochs).
struct StationEntry {
    std::string network;
    std::string station;
    std::optional<rec2txt::UnixMs> start;
    std::optional<rec2txt::UnixMs> end;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
    std::string site;
    std::string location;  // TOML: the channels' location code
    std::string where;
    std::string problem;
    // StationXML, for a document that copies them: the start and end tags
    // of its Network and Station elements and their children before the
    // stations and the channels, as written.
    std::string networkStart;
    std::string networkHead;
    std::string networkEnd;
    std::string stationStart;
    std::string stationHead;
    std::string stationEnd;
};

struct StationFile {
    std::string path;
    StationForm form = StationForm::toml;
    std::vector<StationEntry> stations;  // TOML: one
    std::vector<ChannelEpoch> channels;  // in the order of the file
    // StationXML: its Source, and the namespaces its root declares, as
    // attributes (xmlns:iris="..."), for a document that copies its elements.
    std::string source;
    std::vector<std::pair<std::string, std::string>> namespaces;

    [[nodiscard]] const char* formName() const {
        return form == StationForm::toml ? "TOML" : "StationXML";
    }
};

// The file at path, read and checked; nothing, with the whole message in
// why (the path, and the line or the element at fault), for a file that
// cannot be read, that is neither form or is malformed, or whose form this
// build cannot read.
[[nodiscard]] std::optional<StationFile> readStationFile(const std::string& path, std::string& why);

// The same for the bytes of a file, named path in the messages.
[[nodiscard]] std::optional<StationFile> parseStationFile(const std::string& path,
                                                          std::string_view bytes, std::string& why);

}  // namespace rectool
