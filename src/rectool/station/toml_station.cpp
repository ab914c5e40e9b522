// rectool's own station file, TOML: the station's codes, place and site,
// and for each recording channel by its number its code, orientation,
// depth and sensitivity. Every refusal names the line.

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <string_view>

#include "rectool/output/messages.h"
#include "rectool/station/station_codes.h"
#include "rectool/station/station_facts.h"
#include "rectool/station/station_readers.h"

namespace rectool {

namespace {

// The top-level keys that station() and read() between them take. "channel" is among them because
// the [[channel]] tables are themselves one key of the root; a key that is read but not listed
// here would be refused by knownKeys().
constexpr std::array<std::string_view, 8> kStationKeys = {
    "network", "station", "location", "latitude", "longitude", "elevation", "site", "channel"};
constexpr std::array<std::string_view, 8> kChannelKeys = {
    "number", "code", "azimuth", "dip", "depth", "sensitivity", "sensitivity_frequency", "units"};
// The refusals in channel() spell out "1 to 8", so they have to change together with this number.
constexpr std::int32_t kMostChannels = 8;

template <std::size_t N>
std::string keyList(const std::array<std::string_view, N>& keys) {
    std::string list;
    for (const std::string_view key : keys) {
        // The separator goes before each key but the first: "code" and "dip" give "code, dip".
        list += list.empty() ? "" : ", ";
        list += key;
    }
    return list;
}

// Each reading method returns false once refuse() has written the message, and callers chain them
// so that the first failure stops the rest and its message stands. The path and the message are
// held by reference and must outlive the reader.
class TomlReader {
  public:
    TomlReader(const std::string& path, std::string& why) : path_(path), why_(why) {}

    bool read(const toml::table& root, StationFile& file);

  private:
    // Always false, so that a caller can write the message and fail in one return statement.
    bool refuse(const toml::source_region& at, std::string_view text) {
        why_ = joined(path_, ":", std::to_string(at.begin.line), ": ", text);
        return false;
    }
    template <std::size_t N>
    bool knownKeys(const toml::table& table, const std::array<std::string_view, N>& keys,
                   std::string_view what);
    bool text(const toml::table& table, std::string_view key, std::optional<std::string>& out);
    bool number(const toml::table& table, std::string_view key, Fact fact,
                std::optional<double>& out);
    bool code(const toml::table& table, std::string_view key, CodeKind kind, bool required,
              std::string& out);
    bool station(const toml::table& root, StationEntry& entry);
    bool channel(const toml::table& table, const StationEntry& entry, ChannelEpoch& epoch);
    bool sensitivity(const toml::table& table, ChannelEpoch& epoch);

    const std::string& path_;
    std::string& why_;
};

template <std::size_t N>
bool TomlReader::knownKeys(const toml::table& table, const std::array<std::string_view, N>& keys,
                           std::string_view what) {
    // The table iterates in the order of its sorted keys, so of several unknown keys the
    // alphabetically first is named, not the first in the file.
    for (const auto& [key, value] : table) {
        if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
            return refuse(key.source(), joined("unknown key \"", key.str(), "\" ", what,
                                               ": the keys are ", keyList(keys)));
        }
    }
    return true;
}

// An absent key is a success that leaves out untouched; it is for the caller to decide whether the
// fact was needed. number() keeps the same rule.
bool TomlReader::text(const toml::table& table, std::string_view key,
                      std::optional<std::string>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return true;
    }
    // A code of digits needs its quotes too: station = 12 is an integer to TOML and refused here.
    if (!node->is_string()) {
        return refuse(node->source(), joined(key, " must be a string in quotes"));
    }
    out = node->as_string()->get();
    return true;
}

bool TomlReader::number(const toml::table& table, std::string_view key, Fact fact,
                        std::optional<double>& out) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return true;
    }
    double value = 0;
    // TOML keeps integers and floats apart, so both are taken: latitude = 47 means the same as
    // 47.0.
    if (node->is_integer()) {
        value = static_cast<double>(node->as_integer()->get());
    } else if (node->is_floating_point()) {
        value = node->as_floating_point()->get();
    } else {
        return refuse(node->source(), joined(key, " must be a number"));
    }
    // An empty problem means that the value is good. TOML's nan and inf are floats and so reach
    // this check as well; out is set only after it.
    if (const std::string problem = factProblem(fact, value); !problem.empty()) {
        return refuse(node->source(), joined(key, " ", numberText(value), " ", problem));
    }
    out = value;
    return true;
}

bool TomlReader::code(const toml::table& table, std::string_view key, CodeKind kind, bool required,
                      std::string& out) {
    std::optional<std::string> given;
    if (!text(table, key, given)) {
        return false;
    }
    // An absent optional code succeeds and leaves out as the caller had it. refuse() runs only for
    // a required one, and its false becomes the result.
    if (!given) {
        return !required ||
               refuse(table.source(), joined("no ", key, " = \"...\": a station file needs it"));
    }
    if (const std::string problem = codeProblem(kind, *given); !problem.empty()) {
        // The key is certain to be there, since text() has just read a value from it.
        return refuse(table.get(key)->source(),
                      joined(key, " \"", *given, "\" is no code: ", problem));
    }
    out = *given;
    return true;
}

bool TomlReader::station(const toml::table& root, StationEntry& entry) {
    std::optional<std::string> site;
    // Unknown keys are checked first, so that a misspelt "latitud" is refused rather than passing
    // as an absent latitude. Only the network and station codes are required; missing coordinates
    // stay empty, and madeDocument() asks for them when a document is wanted.
    if (!knownKeys(root, kStationKeys, "of the station") ||
        !code(root, "network", CodeKind::network, true, entry.network) ||
        !code(root, "station", CodeKind::station, true, entry.station) ||
        !code(root, "location", CodeKind::location, false, entry.location) ||
        !number(root, "latitude", Fact::latitude, entry.latitude) ||
        !number(root, "longitude", Fact::longitude, entry.longitude) ||
        !number(root, "elevation", Fact::elevation, entry.elevation) || !text(root, "site", site)) {
        return false;
    }
    // An absent site and an empty one end up the same, as an empty text.
    entry.site = site.value_or("");
    entry.where = path_;
    return true;
}

// The three keys are given together or not at all. The refusals name the channel by epoch.number,
// which must therefore be set before the call.
bool TomlReader::sensitivity(const toml::table& table, ChannelEpoch& epoch) {
    std::optional<double> value;
    std::optional<double> frequency;
    std::optional<std::string> units;
    if (!number(table, "sensitivity", Fact::sensitivity, value) ||
        !number(table, "sensitivity_frequency", Fact::frequency, frequency) ||
        !text(table, "units", units)) {
        return false;
    }
    if (!value) {
        if (frequency || units) {
            return refuse(table.source(),
                          joined("channel ", std::to_string(epoch.number),
                                 ": sensitivity_frequency and units go with a sensitivity"));
        }
        return true;
    }
    // Here units = "" counts as missing, though without a sensitivity it counts as given and is
    // refused above.
    if (!frequency || !units || units->empty()) {
        return refuse(table.source(),
                      joined("channel ", std::to_string(epoch.number),
                             ": a sensitivity needs its sensitivity_frequency and its units"));
    }
    epoch.sensitivity = Sensitivity{*value, *frequency, *units, "COUNTS"};
    return true;
}

bool TomlReader::channel(const toml::table& table, const StationEntry& entry, ChannelEpoch& epoch) {
    if (!knownKeys(table, kChannelKeys, "of a channel")) {
        return false;
    }
    // Read by hand because a channel's number must be a whole number: value_exact gives nothing
    // for 1.0 or "1", where the method number() would take the 1.0. This local hides that method,
    // hence the this-> in the calls below.
    const toml::node* number = table.get("number");
    if (number == nullptr) {
        return refuse(table.source(), "a [[channel]] needs its number = 1 to 8");
    }
    const auto value = number->value_exact<std::int64_t>();
    if (!value || *value < 1 || *value > kMostChannels) {
        return refuse(number->source(), "number must be a channel's number, 1 to 8");
    }
    epoch.number = static_cast<std::int32_t>(*value);
    epoch.location = entry.location;
    // The line where the channel's table begins, kept for the refusal of a later duplicate and for
    // the text of where, such as "st.toml:12: channel 3".
    epoch.line = table.source().begin.line;
    epoch.where =
        joined(path_, ":", std::to_string(epoch.line), ": channel ", std::to_string(epoch.number));
    return code(table, "code", CodeKind::channel, true, epoch.code) &&
           this->number(table, "azimuth", Fact::azimuth, epoch.azimuth) &&
           this->number(table, "dip", Fact::dip, epoch.dip) &&
           this->number(table, "depth", Fact::depth, epoch.depth) && sensitivity(table, epoch);
}

// The station is read first because each channel takes its location and coordinates. Channels are
// added to the file as they pass, so after a refusal it may be half filled and the caller must
// drop it.
bool TomlReader::read(const toml::table& root, StationFile& file) {
    StationEntry entry;
    if (!station(root, entry)) {
        return false;
    }
    const toml::node* channels = root.get("channel");
    // Refuses a single [channel] table or an array such as [1, 2]. The as_array() and as_table()
    // below are dereferenced without a check and rely on this.
    if (channels != nullptr && !channels->is_array_of_tables()) {
        return refuse(channels->source(), "the channels are [[channel]] tables");
    }
    if (channels != nullptr) {
        for (const toml::node& node : *channels->as_array()) {
            ChannelEpoch epoch;
            if (!channel(*node.as_table(), entry, epoch)) {
                return false;
            }
            // Numbers and codes must each be unique. The number is compared first, so a table
            // repeated whole is reported by its number.
            for (const ChannelEpoch& before : file.channels) {
                if (before.number == epoch.number) {
                    return refuse(node.source(), joined("channel ", std::to_string(epoch.number),
                                                        " is given twice, first at line ",
                                                        std::to_string(before.line)));
                }
                if (before.code == epoch.code) {
                    return refuse(node.source(), joined("the code ", epoch.code,
                                                        " is given twice, first to channel ",
                                                        std::to_string(before.number), " at line ",
                                                        std::to_string(before.line)));
                }
            }
            // A channel has no coordinate keys of its own in this format, so each one stands where
            // the station does.
            epoch.latitude = entry.latitude;
            epoch.longitude = entry.longitude;
            epoch.elevation = entry.elevation;
            file.channels.push_back(std::move(epoch));
        }
    }
    // Only now, as the loop above still reads the entry. A file without channels is accepted and
    // gives the station alone.
    file.stations.push_back(std::move(entry));
    return true;
}

}  // namespace

std::optional<StationFile> readTomlStation(const std::string& path, std::string_view text,
                                           std::string& why) {
    toml::table root;
    // A syntax error comes as an exception and is turned into a message with its line; the
    // reader's own refusals come as false with the message already written.
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        why = joined(path, ":", std::to_string(error.source().begin.line),
                     ": neither StationXML nor TOML: ", error.description());
        return std::nullopt;
    }
    StationFile file;
    file.path = path;
    file.form = StationForm::toml;
    if (!TomlReader(path, why).read(root, file)) {
        return std::nullopt;
    }
    return file;
}

}  // namespace rectool
