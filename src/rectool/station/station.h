#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/station/station_codes.h"
#include "rectool/station/station_file.h"

// What every output says of the station that made a recording: its codes,
// its place, and for each selected channel its code, orientation, depth
// and sensitivity. It comes from a station file matched against the
// recording, with the codes options over it, or from the codes options and
// their defaults alone.

namespace rectool {

// The command line's station options.
struct StationOptions {
    CodeOptions codes;
    std::optional<std::string> file;  // --station-file

    // Whether any is given: then the outputs name the channels by their codes.
    [[nodiscard]] bool any() const {
        return file || codes.network || codes.station || codes.location || codes.channelCodes;
    }
};

struct ChannelMetadata {
    std::int32_t channel = 0;  // of the recording, counted from 1
    std::string code;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
    std::optional<double> depth;
    std::optional<double> azimuth;
    std::optional<double> dip;
    std::optional<Sensitivity> sensitivity;
    // StationXML: every epoch of its codes in the file, in the file's order.
    std::vector<std::size_t> epochs;
};

struct StationMetadata {
    std::string network;
    std::string station;
    std::string location;  // may be empty
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> elevation;
    std::string site;
    std::vector<ChannelMetadata> channels;  // one per selected channel, in their order
    // Whether the codes were given (a station file or a codes option),
    // rather than defaulted.
    bool known = false;
    // The station file they come from, if any, its station, and how its
    // channels were matched with the recording's ("by channel number", "by
    // --channel-codes", "by document order").
    std::shared_ptr<const StationFile> file;
    std::size_t entry = 0;
    std::string mapping;

    [[nodiscard]] StationCodes codes() const;
    // The channel's full name, "XX.KW03.00.HHZ", of the k-th selected channel.
    [[nodiscard]] std::string channelName(std::size_t k) const;
    // The metadata of the channel counted from 1; nullptr when it is not selected.
    [[nodiscard]] const ChannelMetadata* ofChannel(std::int32_t channel) const;
};

// The one name of each channel of a recording of numChannels (counted
// from 1, at index channel - 1): NET.STA.LOC.CHA of the station's codes
// where it knows them, chK else (output/channel_name.h).
[[nodiscard]] std::vector<std::string> channelNames(const StationMetadata* station,
                                                    std::int32_t numChannels);

// What a station is matched with: the recordings' header and their span.
struct DescribedRecordings {
    std::int32_t numChannels = 0;
    std::int32_t sampleRate = 0;
    std::vector<std::int32_t> channels;  // selected, counted from 1
    // The instant of the first sample (or the first block's start): none
    // when no block holds samples.
    std::optional<rec2txt::UnixMs> first;
    // The instant of the last sample, found when a check needs it, which
    // may read the recordings through: nothing, with the whole message in
    // why, when it cannot be had before they are read (a pipe), or reading
    // them failed. Unset: the last sample lies at first.
    std::function<std::optional<rec2txt::UnixMs>(std::string& why)> last;
};

// The station options with their file read and checked, to be matched
// against one set of recordings or several.
class StationSource {
  public:
    // The options' codes checked and the file read; nothing, with the
    // whole message, after a refusal. Each option that overrides a fact
    // of the file is noted, one line a note, in notes.
    [[nodiscard]] static std::optional<StationSource> open(const StationOptions& options,
                                                           std::vector<std::string>& notes,
                                                           std::string& why);

    // The same with the file read already (options.file its path); the
    // options' codes unchecked.
    [[nodiscard]] static StationSource of(const StationOptions& options, StationFile file,
                                          std::vector<std::string>& notes);

    // The station of the recordings; nothing, with the whole message,
    // after a refusal: a station or a channel the file does not describe,
    // a sample rate that differs, epochs that do not cover the span or
    // change their rate or their sensitivity inside it.
    [[nodiscard]] std::optional<StationMetadata> describe(const DescribedRecordings& recordings,
                                                          std::string& why) const;

    [[nodiscard]] bool known() const { return options_.any(); }
    [[nodiscard]] const std::shared_ptr<const StationFile>& file() const { return file_; }

  private:
    StationOptions options_;
    std::shared_ptr<const StationFile> file_;
};

// Both in one.
[[nodiscard]] std::optional<StationMetadata> describeStation(const StationOptions& options,
                                                             const DescribedRecordings& recordings,
                                                             std::vector<std::string>& notes,
                                                             std::string& why);

}  // namespace rectool
