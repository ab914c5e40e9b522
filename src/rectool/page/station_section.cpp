/*
 * Turns a station's metadata into a title prefix and an HTML table of fields. A null station gives
 * an empty string from both, so a page without metadata needs no case of its own. Facts that are
 * absent are left out, not shown as blanks.
 */
#include "rectool/page/station_section.h"

#include "rectool/output/messages.h"
#include "rectool/page/parts.h"
#include "rectool/station/station_facts.h"

namespace rectool {

// Ends in a comma and a space, ready to stand before further title text.
std::string stationTitle(const StationMetadata* station) {
    return station == nullptr ? std::string()
                              : joined(station->network, ".", station->station, ", ");
}

std::string stationTable(const StationMetadata* station) {
    if (station == nullptr) {
        return {};
    }
    std::string out = "<table class=\"fields\"><caption>Station</caption>\n";
    fieldRow(
        out, "codes",
        joined(station->network, ".", station->station, ", location \"", station->location, "\""));
    if (station->file) {
        fieldRow(out, "station file",
                 joined(station->file->path, " (", station->file->formName(),
                        "), channels matched ", station->mapping));
    }
    if (!station->site.empty()) {
        fieldRow(out, "site", station->site);
    }
    // The tuples point at the values: *value asks whether one is present and **value reads it, so
    // a latitude of 0 still gets its row.
    for (const auto& [name, value, unit] :
         {std::tuple{"latitude", &station->latitude, " degrees"},
          std::tuple{"longitude", &station->longitude, " degrees"},
          std::tuple{"elevation", &station->elevation, " m"}}) {
        if (*value) {
            fieldRow(out, name, joined(numberText(**value), unit));
        }
    }
    for (std::size_t k = 0; k < station->channels.size(); ++k) {
        const ChannelMetadata& channel = station->channels[k];
        // The name is looked up by position k, while the row's label below uses the channel's own
        // number; the two need not agree.
        std::string facts = station->channelName(k);
        for (const auto& [name, value] :
             {std::pair{"azimuth", &channel.azimuth}, std::pair{"dip", &channel.dip},
              std::pair{"depth", &channel.depth}}) {
            if (*value) {
                facts += joined(", ", name, " ", numberText(**value));
            }
        }
        if (channel.sensitivity) {
            facts += joined(", ", sensitivityText(*channel.sensitivity));
        }
        fieldRow(out, joined("channel ", std::to_string(channel.channel)), facts);
    }
    return out + "</table>\n";
}

}  // namespace rectool
