#pragma once

#include <pybind11/pybind11.h>
#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rectool/timeline/recording_set.h"

// Recording.archive and Timeline.archive: rectool archive's own run, with
// its checks and its messages, and its report as the JSON document that
// `rectool archive --json` prints. A refused argument or day file raises
// ValueError, a day file that cannot be written OSError, and a recording
// that cannot be read RecordingError.

namespace recpy {

// The options as the Python layer gives them: root and layout (bytes;
// layout None for SDS), replace (bool), network, station, location,
// channel_codes (None or str), station_file (None or bytes), encoding,
// record_length and threads.
// Returns the report as JSON text.
[[nodiscard]] std::string archiveSet(rectool::RecordingSet& set,
                                     const std::vector<std::int32_t>& channels,
                                     std::optional<std::int64_t> start,
                                     std::optional<std::int64_t> end, bool salvage,
                                     const pybind11::dict& options);

}  // namespace recpy
