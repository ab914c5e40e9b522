/*
 * Builds station descriptions as plain text: StationXML put together from Station and Epoch
 * values, and one fixed TOML document. stationXml writes the frame and each station, and calls
 * channelElement for each of its epochs. Optional parts are governed by empty strings, so a test
 * changes a document by changing or clearing fields of the default structs.
 */
#include "rectool/support/station_files.h"

#include <string_view>

namespace station {

namespace {

// The parts one after another (a chain of + makes g++ 12 warn falsely).
template <typename... Parts>
std::string cat(const Parts&... parts) {
    // Each part is viewed, not copied, before it is appended. Strings returned by nested calls
    // live until the full expression ends, so they can be passed directly.
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// An empty value drops the whole element instead of leaving an empty pair of tags. The value goes
// in as it stands, without escaping.
std::string element(const std::string& name, const std::string& value) {
    return value.empty() ? "" : cat("<", name, ">", value, "</", name, ">");
}

}  // namespace

std::string channelElement(const Epoch& epoch) {
    std::string text =
        cat("<Channel code=\"", epoch.code, "\" locationCode=\"", epoch.location, "\"");
    if (!epoch.start.empty()) {
        text += cat(" startDate=\"", epoch.start, "\"");
    }
    if (!epoch.end.empty()) {
        text += cat(" endDate=\"", epoch.end, "\"");
    }
    // The order of the elements is fixed here; extra and tail are raw markup placed around
    // SampleRate, so a test can add elements at either spot.
    text +=
        cat(">\n      ", element("Latitude", epoch.latitude), element("Longitude", epoch.longitude),
            element("Elevation", epoch.elevation), element("Depth", epoch.depth),
            element("Azimuth", epoch.azimuth), element("Dip", epoch.dip), epoch.extra,
            element("SampleRate", epoch.rate), epoch.tail);
    if (!epoch.sensitivity.empty()) {
        text += cat("\n      <Response><InstrumentSensitivity><Value>", epoch.sensitivity,
                    "</Value><Frequency>1</Frequency><InputUnits><Name>M/S</Name></InputUnits>"
                    "<OutputUnits><Name>COUNTS</Name></OutputUnits></InstrumentSensitivity>"
                    "</Response>");
    }
    return cat(text, "\n    </Channel>\n");
}

std::string stationXml(const std::vector<Station>& stations, const std::string& version) {
    std::string text = cat("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FDSNStationXML xmlns=\"",
                           kNamespace, "\" schemaVersion=\"", version,
                           "\">\n<Source>Kawa field team</Source>\n"
                           "<Created>2025-06-01T00:00:00Z</Created>\n");
    // The Network element is opened and closed inside the loop, so two stations with the same
    // network code still give two Network elements.
    for (const Station& station : stations) {
        text += cat("<Network code=\"", station.network, "\">\n  <Station code=\"", station.code,
                    "\" startDate=\"2025-01-01T00:00:00Z\">\n    ",
                    element("Latitude", station.latitude), element("Longitude", station.longitude),
                    element("Elevation", station.elevation), "<Site><Name>", station.site,
                    "</Name></Site>\n");
        for (const Epoch& epoch : station.channels) {
            text += cat("    ", channelElement(epoch));
        }
        text += "  </Station>\n</Network>\n";
    }
    return cat(text, "</FDSNStationXML>\n");
}

// The vertical channel is an Epoch left at its defaults. The north one differs in code, azimuth,
// dip and sensitivity, and shares location, dates, rate and position.
Station twoChannels() {
    Station station;
    Epoch vertical;
    Epoch north;
    north.code = std::string("BHN");
    north.azimuth = std::string("0");
    north.dip = std::string("0");
    north.sensitivity = std::string("314572000");
    station.channels = {vertical, north};
    return station;
}

// These values repeat the defaults of Station and Epoch and the changes made in twoChannels, so a
// change to either must be made here too.
std::string twoChannelsToml() {
    return "# The Kawa ridge station\n"
           "network = \"7A\"\n"
           "station = \"KW03\"\n"
           "location = \"00\"\n"
           "latitude = -3.4567\n"
           "longitude = 36.789\n"
           "elevation = 1450.5\n"
           "site = \"Kawa ridge\"\n"
           "\n"
           "[[channel]]\n"
           "number = 1\n"
           "code = \"BHZ\"\n"
           "azimuth = 0\n"
           "dip = -90\n"
           "depth = 1.5\n"
           "sensitivity = 629145000\n"
           "sensitivity_frequency = 1\n"
           "units = \"M/S\"\n"
           "\n"
           "[[channel]]\n"
           "number = 2\n"
           "code = \"BHN\"\n"
           "azimuth = 0\n"
           "dip = 0\n"
           "depth = 1.5\n"
           "sensitivity = 314572000\n"
           "sensitivity_frequency = 1\n"
           "units = \"M/S\"\n";
}

}  // namespace station
