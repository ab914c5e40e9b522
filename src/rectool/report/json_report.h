#pragma once

#include "rectool/model/summary.h"
#include "rectool/report/json_writer.h"
#include "rectool/station/station.h"

namespace rectool {

// Raised whenever a key is removed or changes meaning; new keys leave it.
inline constexpr int kJsonFormatVersion = 1;

struct JsonReportOptions {
    bool blocks = false;  // the per-block list, under "block_list"
    // The station, when codes are known: under "station".
    const StationMetadata* station = nullptr;
};

// The whole run: {"format_version": 1, "recordings": [...]}, begun before
// the first recording's object and ended after the last.
void beginJsonDocument(JsonWriter& json);
void endJsonDocument(JsonWriter& json);

// One recording's object in the document's "recordings".
void writeJsonRecording(JsonWriter& json, const Summary& summary, int status,
                        const JsonReportOptions& options);

}  // namespace rectool
