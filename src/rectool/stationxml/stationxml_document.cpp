/*
 * Builds a StationXML document as one string, in one of two ways chosen by the form of the station
 * file: facts are written out as new elements, or elements kept from a StationXML file are put
 * together again. Both ways first collect what is missing and refuse with a single message, and
 * only then write. The writing dereferences optional facts on the strength of that check. Both
 * begin with the same head, which leaves the root element open for them to close.
 */
#include "rectool/stationxml/stationxml_document.h"

#include <vector>

#include "rec2txt/iso_time.h"
#include "rectool/output/markup_text.h"
#include "rectool/output/messages.h"
#include "rectool/station/station_facts.h"

namespace rectool {

namespace {

constexpr const char* kNamespace = "http://www.fdsn.org/xml/station/1";

// Escapes the value itself, so callers pass plain text; the name and indent go in as they are.
std::string element(const char* indent, const char* name, const std::string& value) {
    return joined(indent, "<", name, ">", markupEscaped(value, true), "</", name, ">\n");
}

std::string number(const char* indent, const char* name, double value) {
    return element(indent, name, numberText(value));
}

std::string dates(rec2txt::UnixMs start, rec2txt::UnixMs end) {
    return joined(" startDate=\"", rec2txt::isoTime(start), "\" endDate=\"", rec2txt::isoTime(end),
                  "\"");
}

std::string listOf(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // One item stands alone, two give "a and b", three give "a, b and c": the last separator
        // is " and ", those before it commas.
        text += k == 0 ? "" : k + 1 == items.size() ? " and " : ", ";
        text += items[k];
    }
    return text;
}

std::string head(const StationXmlRequest& request, const std::string& source,
                 const std::vector<std::pair<std::string, std::string>>& namespaces) {
    std::string text = joined(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FDSNStationXML xmlns=\"", kNamespace, "\"");
    // Copied elements may use prefixes that their file declared on its root, so the declarations
    // are repeated here. Each name is the whole attribute name.
    for (const auto& [name, value] : namespaces) {
        text += joined(" ", name, "=\"", markupEscaped(value, true), "\"");
    }
    return text + joined(" schemaVersion=\"1.2\">\n", element("  ", "Source", source),
                         element("  ", "Module", request.module),
                         element("  ", "Created", rec2txt::isoTime(request.created)));
}

std::string sensitivityElement(const Sensitivity& sensitivity) {
    return joined("        <Response>\n          <InstrumentSensitivity>\n",
                  number("            ", "Value", sensitivity.value),
                  number("            ", "Frequency", sensitivity.frequency),
                  "            <InputUnits>\n",
                  element("              ", "Name", sensitivity.inputUnits),
                  "            </InputUnits>\n            <OutputUnits>\n",
                  element("              ", "Name", sensitivity.outputUnits),
                  "            </OutputUnits>\n          </InstrumentSensitivity>\n"
                  "        </Response>\n");
}

// From TOML or the options: every fact is the station's, the epochs the span's.
std::optional<std::string> madeDocument(const StationXmlRequest& request, std::string& why) {
    const StationMetadata& station = *request.station;
    std::vector<std::string> missing;
    // Pairs each name with a pointer to the optional, so the test is whether a value is there: a
    // latitude of 0 counts as given.
    for (const auto& [name, value] :
         {std::pair{"latitude", &station.latitude}, std::pair{"longitude", &station.longitude},
          std::pair{"elevation", &station.elevation}}) {
        if (!*value) {
            missing.push_back(name);
        }
    }
    if (!missing.empty()) {
        why = joined("StationXML needs the station's ", listOf(missing), ": give ",
                     missing.size() == 1 ? "it" : "them",
                     station.file ? joined(" in ", station.file->path)
                                  : std::string(" with --latitude, --longitude and --elevation"));
        return std::nullopt;
    }
    std::string text = head(request, station.network, {});
    // The check above vouches for the three coordinates. A station without a site text is given
    // its own code as the site's Name.
    text += joined(
        "  <Network code=\"", station.network, "\">\n    <Station code=\"", station.station, "\"",
        dates(request.start, request.end), ">\n", number("      ", "Latitude", *station.latitude),
        number("      ", "Longitude", *station.longitude),
        number("      ", "Elevation", *station.elevation), "      <Site>\n",
        element("        ", "Name", station.site.empty() ? station.station : station.site),
        "      </Site>\n");
    for (const ChannelMetadata& channel : station.channels) {
        // A channel's own coordinates go before the station's, which fill the gaps. An unknown
        // depth is written as 0, whereas copiedDocument() refuses a missing one.
        text +=
            joined("      <Channel code=\"", channel.code, "\" locationCode=\"", station.location,
                   "\"", dates(request.start, request.end), ">\n",
                   number("        ", "Latitude", channel.latitude.value_or(*station.latitude)),
                   number("        ", "Longitude", channel.longitude.value_or(*station.longitude)),
                   number("        ", "Elevation", channel.elevation.value_or(*station.elevation)),
                   number("        ", "Depth", channel.depth.value_or(0)));
        // An unknown azimuth or dip is left out, since a 0 would state an orientation that nobody
        // gave.
        if (channel.azimuth) {
            text += number("        ", "Azimuth", *channel.azimuth);
        }
        if (channel.dip) {
            text += number("        ", "Dip", *channel.dip);
        }
        text += number("        ", "SampleRate", request.sampleRate);
        if (channel.sensitivity) {
            text += sensitivityElement(*channel.sensitivity);
        }
        text += "      </Channel>\n";
    }
    return text + "    </Station>\n  </Network>\n</FDSNStationXML>\n";
}

// From StationXML: its elements as they were, with what 1.2 needs of them.
std::optional<std::string> copiedDocument(const StationXmlRequest& request, std::string& why) {
    const StationMetadata& station = *request.station;
    const StationFile& file = *station.file;
    const StationEntry& entry = file.stations[station.entry];
    std::vector<std::string> missing;
    if (!entry.latitude || !entry.longitude || !entry.elevation) {
        missing.push_back(joined(entry.where, ": its Latitude, Longitude and Elevation"));
    }
    for (const ChannelMetadata& channel : station.channels) {
        // Only the epochs that the recordings' channels refer to are checked and later copied, so
        // a gap in another channel of the file does not stop the document.
        for (const std::size_t e : channel.epochs) {
            const ChannelEpoch& epoch = file.channels[e];
            if (!epoch.latitude || !epoch.longitude || !epoch.elevation || !epoch.depth) {
                // The message names all four facts even if only one of them is missing.
                missing.push_back(
                    joined(epoch.where, ": its Latitude, Longitude, Elevation and Depth"));
            }
        }
    }
    if (!missing.empty()) {
        why = joined("StationXML 1.2 needs ", listOf(missing));
        return std::nullopt;
    }
    std::string text = head(request, file.source, file.namespaces);
    // These pieces are XML already and go in without escaping. The end tags come from the file
    // like the start tags, so that the two match.
    text += joined("  ", entry.networkStart, "\n", entry.networkHead, "    ", entry.stationStart,
                   "\n", entry.stationHead);
    for (const ChannelMetadata& channel : station.channels) {
        for (const std::size_t e : channel.epochs) {
            text += file.channels[e].element;
        }
    }
    return text +
           joined("    ", entry.stationEnd, "\n  ", entry.networkEnd, "\n</FDSNStationXML>\n");
}

}  // namespace

std::optional<std::string> stationXmlDocument(const StationXmlRequest& request, std::string& why) {
    // The request must have its station set, as the pointer is not checked. Without a station file
    // the facts came from the options, and the document is made from them as from TOML.
    if (request.station->file && request.station->file->form == StationForm::stationXml) {
        return copiedDocument(request, why);
    }
    return madeDocument(request, why);
}

}  // namespace rectool
