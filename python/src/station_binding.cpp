/*
 * Gives Python the station metadata that rectool works out from the caller's options and the facts
 * of a recording. The options dict is unpacked into rectool's own structures, rectool either
 * describes the station or refuses with a reason, and the description is then copied into nested
 * dicts, one per channel inside one for the station. Notes and refusals both pass through
 * inParameterNames, so the caller reads of parameters and not of command-line options.
 */
#include "station_binding.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "parameter_names.h"
#include "rectool/station/station.h"

namespace py = pybind11;

namespace recpy {

namespace {

// Tests for presence, not for the number: 0.0 stays a float and only a missing value becomes None.
// Both branches are wrapped as py::object because the conditional needs one common type.
py::object optionalNumber(const std::optional<double>& value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// k is the position in station.channels and must be below its size. It is not the channel's
// number, which comes from the entry itself: with channels 3 and 5 chosen in that order, k = 1
// would give number 5.
py::dict channelFields(const rectool::StationMetadata& station, std::size_t k) {
    const rectool::ChannelMetadata& channel = station.channels[k];
    py::dict fields;
    fields["number"] = channel.channel;
    fields["code"] = channel.code;
    fields["name"] = station.channelName(k);
    fields["latitude"] = optionalNumber(channel.latitude);
    fields["longitude"] = optionalNumber(channel.longitude);
    fields["elevation"] = optionalNumber(channel.elevation);
    fields["depth"] = optionalNumber(channel.depth);
    fields["azimuth"] = optionalNumber(channel.azimuth);
    fields["dip"] = optionalNumber(channel.dip);
    // The four parts of a sensitivity stand or fall together, so the key holds either a full dict
    // or None and is present in both cases.
    if (channel.sensitivity) {
        py::dict sensitivity;
        sensitivity["value"] = channel.sensitivity->value;
        sensitivity["frequency"] = channel.sensitivity->frequency;
        sensitivity["input_units"] = channel.sensitivity->inputUnits;
        sensitivity["output_units"] = channel.sensitivity->outputUnits;
        fields["sensitivity"] = sensitivity;
    } else {
        fields["sensitivity"] = py::none();
    }
    return fields;
}

py::dict stationFields(const rectool::StationMetadata& station) {
    py::dict fields;
    fields["network"] = station.network;
    fields["station"] = station.station;
    fields["location"] = station.location;
    fields["latitude"] = optionalNumber(station.latitude);
    fields["longitude"] = optionalNumber(station.longitude);
    fields["elevation"] = optionalNumber(station.elevation);
    fields["site"] = station.site;
    // The path goes over as bytes because a file name need not be valid UTF-8, which a Python str
    // made from it would require.
    fields["station_file"] =
        station.file ? py::object(py::bytes(station.file->path)) : py::object(py::none());
    fields["form"] =
        station.file ? py::object(py::str(station.file->formName())) : py::object(py::none());
    // Without a station file the mapping is None, whatever text the metadata holds, so
    // station_file, form and mapping are None together.
    fields["mapping"] =
        station.file ? py::object(py::str(station.mapping)) : py::object(py::none());
    py::list channels;
    for (std::size_t k = 0; k < station.channels.size(); ++k) {
        channels.append(channelFields(station, k));
    }
    fields["channels"] = channels;
    return fields;
}

// The key must be in the dict even when the option is unset: None gives nullopt, while a missing
// key raises KeyError. An empty string counts as given.
std::optional<std::string> textOf(const py::dict& options, const char* name) {
    const py::object value = options[name];
    return value.is_none() ? std::nullopt : std::optional(value.cast<std::string>());
}

// (the station's fields, the notes of the options over the file);
// ValueError with rectool's message after a refusal.
py::tuple describeStation(const py::dict& options, std::int32_t numChannels,
                          std::int32_t sampleRate, const std::vector<std::int32_t>& channels,
                          std::optional<std::int64_t> first, std::optional<std::int64_t> last) {
    rectool::StationOptions station;
    station.file = textOf(options, "station_file");
    station.codes = {textOf(options, "network"), textOf(options, "station"),
                     textOf(options, "location"), textOf(options, "channel_codes")};
    rectool::DescribedRecordings recordings;
    recordings.numChannels = numChannels;
    recordings.sampleRate = sampleRate;
    recordings.channels = channels;
    recordings.first = first;
    // rectool takes the end as a function to call, not as a value. Here it is already known, so
    // the lambda holds its own copy and leaves the string it is handed untouched. Without an end,
    // the member keeps its default.
    if (last) {
        recordings.last = [at = *last](std::string&) { return std::optional(at); };
    }
    std::vector<std::string> notes;
    std::string why;
    const std::optional<rectool::StationMetadata> described =
        rectool::describeStation(station, recordings, notes, why);
    if (!described) {
        throw py::value_error(inParameterNames(why));
    }
    // Taken by reference, so the notes are reworded in place before the vector becomes a Python
    // list.
    for (std::string& note : notes) {
        note = inParameterNames(std::move(note));
    }
    return py::make_tuple(stationFields(*described), notes);
}

}  // namespace

// No argument has a default, so first and last must be passed even when unknown, as None. The
// optional and vector conversions come from pybind11/stl.h, which has to stay included here.
void addStationBinding(py::module_& module) {
    module.def("describe_station", &describeStation, py::arg("options"), py::arg("num_channels"),
               py::arg("sample_rate"), py::arg("channels"), py::arg("first"), py::arg("last"));
}

}  // namespace recpy
