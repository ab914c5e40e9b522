// A station file matched against recordings: the station picked, each
// selected channel mapped to the file's channel, and the epochs of each
// checked against the recordings' span and header.

#include <algorithm>
#include <limits>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"
#include "rectool/station/station.h"
#include "rectool/station/station_facts.h"

namespace rectool {

namespace {

using rec2txt::UnixMs;

// SEED's habit, which many StationXML files keep, ends an epoch at
// 23:59:59 and begins the next at midnight: epochs a second apart or less
// are taken as one after the other.
constexpr std::int64_t kJoinedEpochsMs = 1000;

// The separator goes in once text holds something, so "HHZ" and "HHN" give "HHZ, HHN". An empty
// first item would leave no trace at all, which is why keysOf puts its locations in quotes before
// listing them.
std::string listOf(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += text.empty() ? "" : ", ";
        text += item;
    }
    return text;
}

// The span in words, for the refusal of coveringEpoch. A missing start or end is an open side: an
// epoch with an end alone reads "up to" that time, and one with neither "at any time".
std::string epochText(const ChannelEpoch& epoch) {
    if (epoch.start && epoch.end) {
        return joined("from ", rec2txt::isoTime(*epoch.start), " to ",
                      rec2txt::isoTime(*epoch.end));
    }
    if (epoch.start) {
        return joined("from ", rec2txt::isoTime(*epoch.start), " on");
    }
    return epoch.end ? joined("up to ", rec2txt::isoTime(*epoch.end)) : "at any time";
}

// Both ends count as inside, so an epoch that ends at exactly t still holds t. A missing start or
// end sets no bound on its side.
bool covers(const ChannelEpoch& epoch, UnixMs t) {
    return (!epoch.start || *epoch.start <= t) && (!epoch.end || t <= *epoch.end);
}

// What makes epochs belong to one channel: location and code together. HHZ at "00" and HHZ at "10"
// are two channels, while two epochs of HHZ at "00" share one key, and keysOf drops the repeat by
// this equality.
struct ChannelKey {
    std::string location;
    std::string code;
    friend bool operator==(const ChannelKey&, const ChannelKey&) = default;
};

// One match of one file against one set of recordings, run through toml() or stationXml(). Apart
// from last_ it holds references, so the file, the options, the recordings and the message must
// outlive it. A step that returns false has refused the match, and its callers pass that on
// without touching why_ again.
class Matcher {
  public:
    Matcher(const StationFile& file, const StationOptions& options,
            const DescribedRecordings& recordings, std::string& why)
        : file_(file), options_(options), recordings_(recordings), why_(why) {}

    bool toml(StationMetadata& station);
    bool stationXml(StationMetadata& station);

  private:
    // Returns false in every case, so that a step can set its message and leave in one statement.
    bool refuse(std::string text) {
        why_ = std::move(text);
        return false;
    }
    // The channel as the messages name it. StationMetadata::channelName reads the station's codes
    // and those of channels[k], so these must be filled in before this is called; stationXml does
    // that in a loop of its own.
    [[nodiscard]] std::string nameOf(const StationMetadata& station, std::size_t k) const {
        return joined("channel ", std::to_string(recordings_.channels[k]), " (",
                      station.channelName(k), ")");
    }
    bool givenCodes(std::vector<std::string>& codes);
    bool lastSample(UnixMs& last);
    bool pickStation(std::vector<std::size_t>& entries);
    bool keysOf(const std::vector<std::size_t>& entries, std::vector<ChannelKey>& keys,
                std::vector<std::size_t>& epochs);
    bool mapChannels(const std::vector<ChannelKey>& keys, std::vector<ChannelKey>& mapped,
                     std::string& mapping);
    bool checkEpoch(const ChannelEpoch& epoch, const std::string& name);
    bool coveringEpoch(const std::vector<std::size_t>& epochs, const std::string& name,
                       std::size_t& covering);
    bool followSpan(const std::vector<std::size_t>& epochs, std::size_t current,
                    const std::string& name);

    const StationFile& file_;
    const StationOptions& options_;
    const DescribedRecordings& recordings_;
    std::string& why_;
    std::optional<UnixMs> last_;
};

// The codes of --channel-codes for the selected channels: one each, or
// one for every channel of the recording.
bool Matcher::givenCodes(std::vector<std::string>& codes) {
    // Dereferenced without a test: both callers come here only when --channel-codes is given.
    const std::string& text = *options_.codes.channelCodes;
    std::optional<std::vector<std::string>> given = channelCodesOf(text, why_);
    if (!given) {
        return false;
    }
    const std::size_t selected = recordings_.channels.size();
    // One code per selected channel is tried first and decides when both counts fit: with channels
    // 3, 1, 2 selected of 3, the codes go to 3, 1 and 2 in that order, not to 1, 2 and 3.
    if (given->size() == selected) {
        codes = std::move(*given);
        return true;
    }
    if (given->size() == static_cast<std::size_t>(recordings_.numChannels)) {
        // One code per channel of the recording: those of the selected channels are picked out by
        // number, counted from 1. With channels 2 and 3 selected of 3, "HHZ,HHN,HHE" gives HHN and
        // HHE. The index holds because describe() has checked each number to lie in 1 to
        // numChannels.
        for (const std::int32_t channel : recordings_.channels) {
            codes.push_back((*given)[static_cast<std::size_t>(channel - 1)]);
        }
        return true;
    }
    return refuse(joined("--channel-codes \"", text, "\": ", std::to_string(given->size()),
                         given->size() == 1 ? " code" : " codes", " for ", std::to_string(selected),
                         " selected of ", std::to_string(recordings_.numChannels),
                         " channels: give one per selected channel, in the order of --channels, "
                         "or one per channel of the recording"));
}

// The recordings hold samples (recordings_.first) when this is asked.
bool Matcher::lastSample(UnixMs& last) {
    // Asked once and kept, since followSpan comes here for every epoch with an end that it steps
    // through, channel after channel. Without a last() to call, the first sample stands for the
    // last, and the epoch that covers it ends the walk at once. When last() fails, last_ stays
    // empty and the match is refused.
    if (!last_) {
        last_ = recordings_.last ? recordings_.last(why_) : recordings_.first;
        if (!last_) {
            return false;
        }
    }
    last = *last_;
    return true;
}

// Takes the file's first station and finds each channel by its number. Codes given as options
// stand over the file's, which noteOverrides reports. Unlike stationXml, this compares no times
// and no sample rate.
bool Matcher::toml(StationMetadata& station) {
    const StationEntry& entry = file_.stations.front();
    station.network = options_.codes.network.value_or(entry.network);
    station.station = options_.codes.station.value_or(entry.station);
    station.location = options_.codes.location.value_or(entry.location);
    station.latitude = entry.latitude;
    station.longitude = entry.longitude;
    station.elevation = entry.elevation;
    station.site = entry.site;
    station.mapping = "by channel number";
    // Stays empty without --channel-codes, and the loop below tells by that whether to take the
    // file's code or codes[k].
    std::vector<std::string> codes;
    if (options_.codes.channelCodes && !givenCodes(codes)) {
        return false;
    }
    for (std::size_t k = 0; k < recordings_.channels.size(); ++k) {
        const std::int32_t number = recordings_.channels[k];
        const auto epoch = std::find_if(file_.channels.begin(), file_.channels.end(),
                                        [&](const ChannelEpoch& e) { return e.number == number; });
        // One selected channel that the file leaves out refuses the whole match. For channel 4 and
        // a file of three, the message ends in "the file describes channel 1, 2, 3".
        if (epoch == file_.channels.end()) {
            std::vector<std::string> described;
            for (const ChannelEpoch& e : file_.channels) {
                described.push_back(std::to_string(e.number));
            }
            return refuse(
                joined(file_.path, ": channel ", std::to_string(number),
                       " of the recording is not described: the file describes ",
                       described.empty() ? "no channel" : joined("channel ", listOf(described))));
        }
        // Appended in the order of the selection, so that index k means the same channel in
        // station.channels, codes and recordings_.channels.
        ChannelMetadata& channel = station.channels.emplace_back();
        channel.channel = number;
        channel.code = codes.empty() ? epoch->code : codes[k];
        channel.latitude = epoch->latitude;
        channel.longitude = epoch->longitude;
        channel.elevation = epoch->elevation;
        channel.depth = epoch->depth;
        channel.azimuth = epoch->azimuth;
        channel.dip = epoch->dip;
        channel.sensitivity = epoch->sensitivity;
    }
    return true;
}

// The Station elements of the one station the options pick.
bool Matcher::pickStation(std::vector<std::size_t>& entries) {
    // all gathers the stations of the file for the messages, picked those that the options let
    // through. Both hold a station once, even if the file has several Station elements for it.
    std::vector<std::string> all;
    std::vector<std::pair<std::string, std::string>> picked;
    for (const StationEntry& entry : file_.stations) {
        const std::string name = joined(entry.network, ".", entry.station);
        if (std::find(all.begin(), all.end(), name) == all.end()) {
            all.push_back(name);
        }
        // An option that is not given lets any code through.
        const bool network = !options_.codes.network || *options_.codes.network == entry.network;
        const bool code = !options_.codes.station || *options_.codes.station == entry.station;
        // Compared as a pair and not as the joined name, so that codes with a dot in them cannot
        // run together: "A.B" with "C" joins to the same text as "A" with "B.C".
        const std::pair codes{entry.network, entry.station};
        if (network && code && std::find(picked.begin(), picked.end(), codes) == picked.end()) {
            picked.push_back(codes);
        }
    }
    if (all.empty()) {
        return refuse(joined(file_.path, ": describes no station"));
    }
    if (picked.empty()) {
        const std::string asked =
            joined(options_.codes.network.value_or("*"), ".", options_.codes.station.value_or("*"));
        return refuse(
            joined(file_.path, ": no station ", asked, ": the file describes ", listOf(all)));
    }
    if (picked.size() > 1) {
        return refuse(joined(file_.path, ": describes several stations, ", listOf(all),
                             ": pick one with --network and --station"));
    }
    // Each element of the picked station is kept, by its index, as the epochs of its channels may
    // be spread over several. keysOf finds the channels by these indices.
    for (std::size_t i = 0; i < file_.stations.size(); ++i) {
        if (file_.stations[i].network == picked.front().first &&
            file_.stations[i].station == picked.front().second) {
            entries.push_back(i);
        }
    }
    // The entries share both codes, so the first one speaks for all. There is at least one,
    // because picked was filled from these same stations.
    const StationEntry& first = file_.stations[entries.front()];
    // The codes that go into the output are the file's, even where an option picked them, so these
    // are the ones held against the output formats.
    for (const auto& [kind, code, what] :
         {std::tuple{CodeKind::network, &first.network, "network"},
          std::tuple{CodeKind::station, &first.station, "station"}}) {
        if (const std::string problem = codeProblem(kind, *code); !problem.empty()) {
            return refuse(joined(first.where, ": the ", what, " code \"", *code,
                                 "\" cannot be written to miniSEED or SAC: ", problem));
        }
    }
    return true;
}

// The channels of the station's elements at the location asked for, once
// each in the order of the file, and all their epochs.
bool Matcher::keysOf(const std::vector<std::size_t>& entries, std::vector<ChannelKey>& keys,
                     std::vector<std::size_t>& epochs) {
    // Gathered before the --location filter is applied, so that the refusal below can list what
    // the station does have.
    std::vector<std::string> locations;
    for (std::size_t i = 0; i < file_.channels.size(); ++i) {
        const ChannelEpoch& epoch = file_.channels[i];
        if (std::find(entries.begin(), entries.end(), epoch.station) == entries.end()) {
            continue;
        }
        if (std::find(locations.begin(), locations.end(), epoch.location) == locations.end()) {
            locations.push_back(epoch.location);
        }
        if (options_.codes.location && *options_.codes.location != epoch.location) {
            continue;
        }
        // epochs takes each matching index, keys each channel once: two epochs of HHZ at "00" give
        // two indices and one key. The order of first appearance in keys is the document order
        // that mapChannels counts by.
        epochs.push_back(i);
        const ChannelKey key{epoch.location, epoch.code};
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    const StationEntry& entry = file_.stations[entries.front()];
    const std::string station = joined(entry.network, ".", entry.station);
    if (locations.empty()) {
        return refuse(joined(entry.where, ": ", station, " has no channel"));
    }
    // With locations not empty, only the --location filter can have left keys empty. The option is
    // therefore set, and the message can dereference it. The quotes make an empty location show as
    // "".
    if (keys.empty()) {
        for (std::string& location : locations) {
            location = location.empty() ? "\"\"" : joined("\"", location, "\"");
        }
        return refuse(joined(file_.path, ": ", station, " has no channel at location \"",
                             *options_.codes.location, "\": its locations are ",
                             listOf(locations)));
    }
    return true;
}

// Which of the file's channels each selected channel is.
bool Matcher::mapChannels(const std::vector<ChannelKey>& keys, std::vector<ChannelKey>& mapped,
                          std::string& mapping) {
    // Names for the messages: "00.HHZ", or plain "HHZ" where the location is empty.
    std::vector<std::string> codes;
    for (const ChannelKey& key : keys) {
        codes.push_back(key.location.empty() ? key.code : joined(key.location, ".", key.code));
    }
    if (!options_.codes.channelCodes) {
        // The order can map channels only if the file and the recording have equally many. The
        // count is held against all channels of the recording, not the selected ones: channel 3 is
        // the third key, even when it alone is selected.
        if (keys.size() != static_cast<std::size_t>(recordings_.numChannels)) {
            return refuse(joined(file_.path, ": describes ", std::to_string(keys.size()),
                                 keys.size() == 1 ? " channel (" : " channels (", listOf(codes),
                                 ") and the recording holds ",
                                 std::to_string(recordings_.numChannels),
                                 ": map them with --channel-codes"));
        }
        mapping = "by document order";
        for (const std::int32_t channel : recordings_.channels) {
            mapped.push_back(keys[static_cast<std::size_t>(channel - 1)]);
        }
        return true;
    }
    mapping = "by --channel-codes";
    std::vector<std::string> given;
    if (!givenCodes(given)) {
        return false;
    }
    // givenCodes returns one code per selected channel in either form of the option, so k indexes
    // recordings_.channels as well.
    for (std::size_t k = 0; k < given.size(); ++k) {
        std::vector<const ChannelKey*> found;
        // The search goes by code alone. As keys are unique, two finds with the same code differ
        // in location, and the message below can offer --location as the way to tell them apart.
        for (const ChannelKey& key : keys) {
            if (key.code == given[k]) {
                found.push_back(&key);
            }
        }
        const std::string channel = std::to_string(recordings_.channels[k]);
        if (found.empty()) {
            return refuse(joined("--channel-codes gives ", given[k], " to channel ", channel,
                                 ", and ", file_.path, " has no channel ", given[k], ": it has ",
                                 listOf(codes)));
        }
        if (found.size() > 1) {
            return refuse(joined(file_.path, ": has ", given[k], " at locations \"",
                                 found[0]->location, "\" and \"", found[1]->location,
                                 "\": pick one with --location"));
        }
        mapped.push_back(*found.front());
    }
    return true;
}

// The epoch's own problem, and its sample rate against the header's.
bool Matcher::checkEpoch(const ChannelEpoch& epoch, const std::string& name) {
    // A problem that the reader kept with the epoch comes out here, once the match needs that
    // epoch. It goes before the sample rate, which may be missing because of it.
    if (!epoch.problem.empty()) {
        return refuse(epoch.problem);
    }
    const std::string recorded = std::to_string(recordings_.sampleRate);
    if (!epoch.sampleRate) {
        return refuse(joined(epoch.where, ": ", name,
                             " gives no sample rate, and the recording's is ", recorded,
                             " per second"));
    }
    // An exact comparison: 100.0 in the file equals 100 in the header, while 99.99 is refused.
    if (*epoch.sampleRate != static_cast<double>(recordings_.sampleRate)) {
        return refuse(joined(epoch.where, ": ", name, " is at ", numberText(*epoch.sampleRate),
                             " samples per second, and the recording at ", recorded));
    }
    return true;
}

// The epoch that holds the first sample.
bool Matcher::coveringEpoch(const std::vector<std::size_t>& epochs, const std::string& name,
                            std::size_t& covering) {
    // The 0 only fills the variable: without a first sample the loop takes the first epoch before
    // covers() is asked. epochs must not be empty, which stationXml ensures.
    const UnixMs first = recordings_.first.value_or(0);
    std::vector<std::string> spans;
    // stationXml hands these over sorted by start, so where two epochs hold the first sample the
    // one that starts earlier is taken. The search ends there, even if that epoch then fails its
    // check.
    for (const std::size_t e : epochs) {
        if (!recordings_.first || covers(file_.channels[e], first)) {
            covering = e;
            return checkEpoch(file_.channels[e], name);
        }
        spans.push_back(epochText(file_.channels[e]));
    }
    return refuse(joined(file_.channels[epochs.front()].where, ": ", name,
                         ": no epoch holds the recording's first sample, ", rec2txt::isoTime(first),
                         ": its epochs are ", listOf(spans)));
}

// The epochs after the one that holds the first sample, up to the last
// sample, each joined to the one before and of its rate and sensitivity.
bool Matcher::followSpan(const std::vector<std::size_t>& epochs, std::size_t current,
                         const std::string& name) {
    // Recordings without a sample need no epoch to cover them.
    while (recordings_.first && file_.channels[current].end) {
        // At this point the span is covered up to the end of current. Each pass moves to an epoch
        // that ends later, so the loop cannot go round: it stops at an epoch that reaches the last
        // sample, at one without an end, or at a refusal.
        const ChannelEpoch& now = file_.channels[current];
        UnixMs last = 0;
        if (!lastSample(last)) {
            return false;
        }
        // The end is inclusive, as in covers(): a last sample at exactly the end needs no further
        // epoch.
        if (last <= *now.end) {
            return true;
        }
        std::optional<std::size_t> next;
        // An epoch without an end reaches further than any with one.
        const auto endOf = [&](std::size_t e) {
            return file_.channels[e].end.value_or(std::numeric_limits<UnixMs>::max());
        };
        for (const std::size_t e : epochs) {
            const ChannelEpoch& candidate = file_.channels[e];
            // After an end at 23:59:59, a start at 00:00:00 is 1000 ms later and joins, while one
            // at 00:00:01 leaves a gap. A start before the end joins too, so epochs may overlap.
            const bool joins = !candidate.start || *candidate.start <= *now.end + kJoinedEpochsMs;
            // Of the epochs that join, the one that reaches furthest is taken, so short ones
            // inside a longer one are stepped over. Requiring a later end than the present one is
            // what keeps the walk going forward.
            if (e != current && joins && endOf(e) > *now.end &&
                (!next || endOf(e) > endOf(*next))) {
                next = e;
            }
        }
        if (!next) {
            return refuse(joined(now.where, ": ", name, ": its epochs end at ",
                                 rec2txt::isoTime(*now.end), ", and the recording goes on to ",
                                 rec2txt::isoTime(last)));
        }
        const ChannelEpoch& after = file_.channels[*next];
        const std::string at = rec2txt::isoTime(after.start.value_or(*now.end));
        // Told before checkEpoch runs, which would hold the new rate against the header's and say
        // nothing of a change within the span.
        if (after.problem.empty() && after.sampleRate && now.sampleRate &&
            *after.sampleRate != *now.sampleRate) {
            return refuse(joined(after.where,
                                 ": the recording's span crosses a change of the "
                                 "sample rate of ",
                                 name, " at ", at, ": ", numberText(*now.sampleRate),
                                 " per second before, ", numberText(*after.sampleRate), " after"));
        }
        if (!checkEpoch(after, name)) {
            return false;
        }
        // Compared as optionals, so a sensitivity that appears or disappears is a change as well,
        // shown as "none" on one side. The whole span has to share one value, because stationXml
        // takes that of the covering epoch alone.
        if (after.sensitivity != now.sensitivity) {
            const auto text = [](const std::optional<Sensitivity>& s) {
                return s ? sensitivityText(*s) : std::string("none");
            };
            return refuse(joined(after.where,
                                 ": the recording's span crosses a change of the "
                                 "sensitivity of ",
                                 name, " at ", at, ": ", text(now.sensitivity), " before, ",
                                 text(after.sensitivity), " after"));
        }
        current = *next;
    }
    return true;
}

// Narrows the file down in order: pickStation gives the Station elements, keysOf their channels
// and epochs, mapChannels one key per selected channel. Each step needs the result of the one
// before. After that the codes are set for all channels, and the epochs are checked channel by
// channel.
bool Matcher::stationXml(StationMetadata& station) {
    std::vector<std::size_t> entries;
    std::vector<ChannelKey> keys;
    std::vector<std::size_t> epochs;
    std::vector<ChannelKey> mapped;
    if (!pickStation(entries) || !keysOf(entries, keys, epochs) ||
        !mapChannels(keys, mapped, station.mapping)) {
        return false;
    }
    const StationEntry& named = file_.stations[entries.front()];
    station.network = named.network;
    station.station = named.station;
    station.location = mapped.front().location;
    // Codes and numbers go in for all channels before any epoch is looked at, as nameOf reads them
    // below. The station carries a single location for all its channels, so a mix of "00" and "10"
    // is refused.
    for (std::size_t k = 0; k < mapped.size(); ++k) {
        station.channels.emplace_back().code = mapped[k].code;
        station.channels.back().channel = recordings_.channels[k];
        if (mapped[k].location != station.location) {
            return refuse(joined(file_.path, ": the channels matched lie at locations \"",
                                 station.location, "\" and \"", mapped[k].location,
                                 "\": pick one with --location"));
        }
    }
    if (const std::string problem = codeProblem(CodeKind::location, station.location);
        !problem.empty()) {
        return refuse(joined(file_.path, ": the location code \"", station.location,
                             "\" cannot be written to miniSEED or SAC: ", problem));
    }
    for (std::size_t k = 0; k < mapped.size(); ++k) {
        ChannelMetadata& channel = station.channels[k];
        const std::string name = nameOf(station, k);
        // All epochs of the channel in the order of the file, those outside the recording's time
        // included. There is at least one, since the key was made from an epoch in this same list.
        for (const std::size_t e : epochs) {
            if (file_.channels[e].location == mapped[k].location &&
                file_.channels[e].code == mapped[k].code) {
                channel.epochs.push_back(e);
            }
        }
        if (const std::string problem = codeProblem(CodeKind::channel, channel.code);
            !problem.empty()) {
            return refuse(joined(file_.channels[channel.epochs.front()].where,
                                 ": the channel code \"", channel.code,
                                 "\" cannot be written to miniSEED or SAC: ", problem));
        }
        // Sorted as a copy, so that channel.epochs keeps the order of the file. A missing start
        // sorts before any date, and equal starts stay in file order.
        std::vector<std::size_t> inTime = channel.epochs;
        std::stable_sort(inTime.begin(), inTime.end(), [&](std::size_t a, std::size_t b) {
            return file_.channels[a].start.value_or(std::numeric_limits<UnixMs>::min()) <
                   file_.channels[b].start.value_or(std::numeric_limits<UnixMs>::min());
        });
        std::size_t covering = 0;
        // followSpan starts from the epoch that coveringEpoch found, and counts on its problem and
        // sample rate having been checked already.
        if (!coveringEpoch(inTime, name, covering) || !followSpan(inTime, covering, name)) {
            return false;
        }
        // The facts are those in force at the first sample. Of later epochs in the span,
        // followSpan has compared the sample rate and the sensitivity.
        const ChannelEpoch& epoch = file_.channels[covering];
        channel.latitude = epoch.latitude;
        channel.longitude = epoch.longitude;
        channel.elevation = epoch.elevation;
        channel.depth = epoch.depth;
        channel.azimuth = epoch.azimuth;
        channel.dip = epoch.dip;
        channel.sensitivity = epoch.sensitivity;
        // Among several elements of the station, the one that holds the first channel's covering
        // epoch gives the position and the site. Only that element's problem can refuse the match
        // below.
        if (k == 0) {
            station.entry = epoch.station;
        }
    }
    const StationEntry& entry = file_.stations[station.entry];
    if (!entry.problem.empty()) {
        return refuse(entry.problem);
    }
    station.latitude = entry.latitude;
    station.longitude = entry.longitude;
    station.elevation = entry.elevation;
    station.site = entry.site;
    return true;
}

// What the codes options alone give, with their defaults.
std::optional<StationMetadata> fromOptions(const StationOptions& options,
                                           const DescribedRecordings& recordings,
                                           std::string& why) {
    // One code per selected channel is what the loop below relies on: codes->channels[k] goes with
    // recordings.channels[k].
    const std::optional<StationCodes> codes =
        resolveStationCodes(options.codes, recordings.channels, recordings.sampleRate, why);
    if (!codes) {
        return std::nullopt;
    }
    StationMetadata station;
    station.network = codes->network;
    station.station = codes->station;
    station.location = codes->location;
    // Without a file, known depends on whether the options say anything; defaults are filled in
    // either way. With a file, describe() sets it to true.
    station.known = options.any();
    for (std::size_t k = 0; k < recordings.channels.size(); ++k) {
        station.channels.emplace_back().channel = recordings.channels[k];
        station.channels.back().code = codes->channels[k];
    }
    return station;
}

// Notes of the codes options that stand over a TOML file's facts.
void noteOverrides(const StationFile& file, const CodeOptions& options,
                   std::vector<std::string>& notes) {
    const StationEntry& entry = file.stations.front();
    for (const auto& [option, given, own, what] :
         {std::tuple{"--network", &options.network, &entry.network, "network"},
          std::tuple{"--station", &options.station, &entry.station, "station"},
          std::tuple{"--location", &options.location, &entry.location, "location"}}) {
        const auto shown = [](const std::string& code) {
            return code.empty() ? std::string("\"\"") : code;
        };
        // An option that repeats the file's code stands over nothing and gives no note. With
        // --network XX over NW the note begins "--network XX stands over the network code NW".
        if (*given && **given != *own) {
            notes.push_back(joined(option, " ", shown(**given), " stands over the ", what, " code ",
                                   shown(*own), " of ", file.path));
        }
    }
    // Noted without a comparison: which code belongs to which channel is known only once there is
    // a recording to describe.
    if (options.channelCodes) {
        notes.push_back(joined("--channel-codes stands over the channel codes of ", file.path));
    }
}

}  // namespace

// The channel codes come in the order of channels, so index k means the same channel in both.
StationCodes StationMetadata::codes() const {
    StationCodes codes{network, station, location, {}};
    for (const ChannelMetadata& channel : channels) {
        codes.channels.push_back(channel.code);
    }
    return codes;
}

std::string StationMetadata::channelName(std::size_t k) const {
    // The rectool:: is needed, since the plain name means this method inside the class. The method
    // takes an index into channels, the function the channel's number.
    return rectool::channelName(channels[k].channel,
                                TraceCodes{network, station, location, channels[k].code});
}

// One name for each channel from 1 to numChannels: first the names by number alone, then those of
// the described channels in their place. With a null station the first ones stand.
std::vector<std::string> channelNames(const StationMetadata* station, std::int32_t numChannels) {
    std::vector<std::string> names;
    for (std::int32_t c = 1; c <= numChannels; ++c) {
        names.push_back(channelName(c));
    }
    if (station != nullptr) {
        for (std::size_t k = 0; k < station->channels.size(); ++k) {
            const std::int32_t c = station->channels[k].channel;
            // Channel c has its name at c - 1, so a number outside the range has no place here and
            // is passed over.
            if (c >= 1 && c <= numChannels) {
                names[static_cast<std::size_t>(c - 1)] = station->channelName(k);
            }
        }
    }
    return names;
}

// Null for a channel that is not described. The pointer goes into channels and holds until that
// vector changes.
const ChannelMetadata* StationMetadata::ofChannel(std::int32_t channel) const {
    for (const ChannelMetadata& c : channels) {
        if (c.channel == channel) {
            return &c;
        }
    }
    return nullptr;
}

// Does the part that needs no recording, so that one source can describe several. The options are
// checked before the file is read, and notes are added only once the file has been read.
std::optional<StationSource> StationSource::open(const StationOptions& options,
                                                 std::vector<std::string>& notes,
                                                 std::string& why) {
    if (std::string problem = codeOptionsProblem(options.codes); !problem.empty()) {
        why = std::move(problem);
        return std::nullopt;
    }
    // Parsed here for its errors alone, and the result is dropped. givenCodes parses the text
    // again when the channels it must fit are known.
    if (options.codes.channelCodes && !channelCodesOf(*options.codes.channelCodes, why)) {
        return std::nullopt;
    }
    // With file_ left null, describe() goes by the options alone.
    if (!options.file) {
        StationSource source;
        source.options_ = options;
        return source;
    }
    std::optional<StationFile> file = readStationFile(*options.file, why);
    if (!file) {
        return std::nullopt;
    }
    return of(options, std::move(*file), notes);
}

StationSource StationSource::of(const StationOptions& options, StationFile file,
                                std::vector<std::string>& notes) {
    StationSource source;
    source.options_ = options;
    // Must come before file is moved away below. StationXML gets no notes, because there the
    // options choose among what the file holds and replace none of its codes.
    if (file.form == StationForm::toml) {
        noteOverrides(file, options.codes, notes);
    }
    // Shared, because each StationMetadata that describe() returns holds the file too: its entry
    // and its channels' epochs are indices into it.
    source.file_ = std::make_shared<const StationFile>(std::move(file));
    return source;
}

std::optional<StationMetadata> StationSource::describe(const DescribedRecordings& recordings,
                                                       std::string& why) const {
    // Checked ahead of both ways below, because givenCodes and mapChannels index with channel - 1
    // and make no check of their own.
    for (const std::int32_t channel : recordings.channels) {
        if (channel < 1 || channel > recordings.numChannels) {
            why =
                joined("channel ", std::to_string(channel), " is not one of the recording's 1 to ",
                       std::to_string(recordings.numChannels));
            return std::nullopt;
        }
    }
    if (!file_) {
        return fromOptions(options_, recordings, why);
    }
    StationMetadata station;
    station.known = true;
    station.file = file_;
    // Made anew for each call, since the last sample it remembers belongs to one set of
    // recordings.
    Matcher matcher(*file_, options_, recordings, why);
    const bool matched =
        file_->form == StationForm::toml ? matcher.toml(station) : matcher.stationXml(station);
    // A refused match can leave station half filled, so it is dropped and the message in why is
    // the whole result.
    if (!matched) {
        return std::nullopt;
    }
    return station;
}

// Opens and describes in one go, for a single set of recordings. The source ends with this call,
// but the result keeps its own share of the file.
std::optional<StationMetadata> describeStation(const StationOptions& options,
                                               const DescribedRecordings& recordings,
                                               std::vector<std::string>& notes, std::string& why) {
    const std::optional<StationSource> source = StationSource::open(options, notes, why);
    if (!source) {
        return std::nullopt;
    }
    return source->describe(recordings, why);
}

}  // namespace rectool
