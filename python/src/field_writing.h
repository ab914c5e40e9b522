#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rectool/export/options.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/window.h"

// Recording.write and Segment.write: miniSEED and SAC on rectool's own
// writers, with its checks and its messages. A refused argument raises
// ValueError, an output that cannot be created or written OSError, and a
// recording that cannot be read RecordingError.

namespace recpy {

// What names the format, the outputs and the codes of a write.
struct WriteOptions {
    std::string output;  // the path of the file, or the pattern of SAC files, as bytes
    std::string format;  // "mseed" or "sac"
    std::optional<std::string> network;
    std::optional<std::string> station;
    std::optional<std::string> location;
    std::optional<std::string> channelCodes;  // C1,C2,...
    std::optional<std::string> stationFile;   // its path, as bytes
    std::string encoding = "steim2";          // steim2, steim1, int16 or int32
    std::int64_t recordLength = 4096;
    unsigned threads = 0;  // 0: one per CPU
};

// The options as the Python layer gives them: output (bytes), format,
// network, station, location, channel_codes (None or str), encoding,
// record_length and threads (ints).
[[nodiscard]] WriteOptions writeOptionsOf(const pybind11::dict& options);

// The channels (counted from 1, checked) of the recording opened at path,
// in the window of ms since 1970; returns the paths created, as bytes.
[[nodiscard]] pybind11::list writeRecording(const rec2txt::Recording& recording,
                                            const std::string& path,
                                            const std::vector<std::int32_t>& channels,
                                            std::optional<std::int64_t> start,
                                            std::optional<std::int64_t> end, bool salvage,
                                            const WriteOptions& options);

// The same over recordings of one timeline (a rectool::RecordingSet);
// recordings are all those named, kept or left out, which no output may be.
[[nodiscard]] pybind11::list writeSet(rectool::RecordingSet set,
                                      std::vector<std::string> recordings,
                                      const std::vector<std::int32_t>& channels,
                                      std::optional<std::int64_t> start,
                                      std::optional<std::int64_t> end, bool salvage,
                                      const WriteOptions& options);

// An encoding's name; ValueError for another.
[[nodiscard]] rectool::RecordEncoding recordEncodingOf(const std::string& name);

// The window of ms since 1970, as the export's window takes it.
[[nodiscard]] rectool::WindowTexts windowOf(std::optional<std::int64_t> start,
                                            std::optional<std::int64_t> end);

// The module's write_segment: one continuous segment, rows of the channels.
void addSegmentWriting(pybind11::module_& module);

}  // namespace recpy
