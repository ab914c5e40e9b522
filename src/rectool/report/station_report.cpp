/*
 * Writes one station's metadata in two forms: aligned text lines that leave out what is not known,
 * and a JSON object that keeps the key and gives null instead. For text, channelFacts joins a
 * channel's facts into one suffix of its line; for JSON, optionalNumber pairs a key with a number
 * or null. Both forms walk the channels by index, because channelName takes the index and not the
 * channel.
 */
#include "rectool/report/station_report.h"

#include <optional>
#include <string>

#include "rectool/output/messages.h"
#include "rectool/station/station_facts.h"

namespace rectool {

namespace {

// ", depth 1.5 m, azimuth 90, dip 0": the facts known, in that order; the
// place only where it is not the station's.
std::string channelFacts(const StationMetadata& station, const ChannelMetadata& channel) {
    std::string text;
    const auto add = [&text](const char* name, const std::optional<double>& value,
                             const char* unit) {
        if (value) {
            text += joined(", ", name, " ", numberText(*value), unit);
        }
    };
    // One differing coordinate brings in all three, as far as they are known: a channel at the
    // station's latitude and longitude but at elevation 120 against 100 prints latitude, longitude
    // and elevation. An unset coordinate also differs from a set one, and add then skips it.
    if (channel.latitude != station.latitude || channel.longitude != station.longitude ||
        channel.elevation != station.elevation) {
        add("latitude", channel.latitude, "");
        add("longitude", channel.longitude, "");
        add("elevation", channel.elevation, " m");
    }
    add("depth", channel.depth, " m");
    add("azimuth", channel.azimuth, "");
    add("dip", channel.dip, "");
    if (channel.sensitivity) {
        text += joined(", sensitivity ", sensitivityText(*channel.sensitivity));
    }
    return text;
}

void optionalNumber(JsonWriter& json, std::string_view name, const std::optional<double>& value) {
    json.key(name);
    // Exactly one of the two calls runs, so the key just written gets its one value either way.
    value ? json.value(*value) : json.null();
}

}  // namespace

void writeStationText(const StationMetadata& station, Sink& out) {
    writeLine(out, "Station");
    writeLine(out, "  codes             %s.%s, location \"%s\"", station.network.c_str(),
              station.station.c_str(), station.location.c_str());
    // The form and the mapping describe a station file, so they are printed only when there is
    // one.
    if (station.file) {
        writeLine(out, "  station file      %s (%s), channels matched %s",
                  station.file->path.c_str(), station.file->formName(), station.mapping.c_str());
    }
    if (!station.site.empty()) {
        writeLine(out, "  site              %s", station.site.c_str());
    }
    // The tuples hold pointers, which avoids copying the optionals; the first dereference gives
    // the optional and the second its number. Names are padded to nine characters to keep the
    // values in one column.
    for (const auto& [name, value, unit] : {std::tuple{"latitude ", &station.latitude, ""},
                                            std::tuple{"longitude", &station.longitude, ""},
                                            std::tuple{"elevation", &station.elevation, " m"}}) {
        if (*value) {
            writeLine(out, "  %s         %s%s", name, numberText(**value).c_str(), unit);
        }
    }
    for (std::size_t k = 0; k < station.channels.size(); ++k) {
        // Padding the number to nine characters puts the channel name in the same column as the
        // values above.
        writeLine(out, "  channel %-9d %s%s", station.channels[k].channel,
                  station.channelName(k).c_str(),
                  channelFacts(station, station.channels[k]).c_str());
    }
}

// The object is written as a single value, so inside another object the caller must have written
// its key first.
void writeStationJson(const StationMetadata& station, JsonWriter& json) {
    json.beginObject();
    json.field("network", station.network);
    json.field("station", station.station);
    json.field("location", station.location);
    optionalNumber(json, "latitude", station.latitude);
    optionalNumber(json, "longitude", station.longitude);
    optionalNumber(json, "elevation", station.elevation);
    json.key("site");
    station.site.empty() ? json.null() : json.value(station.site);
    json.key("station_file");
    // Path, form and mapping all hang on the same test, so these three keys are null together or
    // filled together.
    station.file ? json.value(station.file->path) : json.null();
    json.key("form");
    station.file ? json.value(station.file->formName()) : json.null();
    json.key("mapping");
    station.file ? json.value(station.mapping) : json.null();
    json.key("channels");
    json.beginArray();
    for (std::size_t k = 0; k < station.channels.size(); ++k) {
        const ChannelMetadata& channel = station.channels[k];
        json.beginObject();
        json.field("channel", channel.channel);
        json.field("code", channel.code);
        json.field("name", station.channelName(k));
        optionalNumber(json, "latitude", channel.latitude);
        optionalNumber(json, "longitude", channel.longitude);
        optionalNumber(json, "elevation", channel.elevation);
        optionalNumber(json, "depth", channel.depth);
        optionalNumber(json, "azimuth", channel.azimuth);
        optionalNumber(json, "dip", channel.dip);
        json.key("sensitivity");
        // The key is already out, so both branches must write one value: an object of four fields
        // or null.
        if (channel.sensitivity) {
            json.beginObject();
            json.field("value", channel.sensitivity->value);
            json.field("frequency", channel.sensitivity->frequency);
            json.field("input_units", channel.sensitivity->inputUnits);
            json.field("output_units", channel.sensitivity->outputUnits);
            json.endObject();
        } else {
            json.null();
        }
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

}  // namespace rectool
