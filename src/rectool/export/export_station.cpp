/*
 * Has describeStation match the station and carries the outcome to the export's report; an empty
 * result means that the refusal has been reported.
 */
#include "rectool/export/export_station.h"

#include <string>
#include <vector>

namespace rectool {

std::optional<StationMetadata> exportStation(const StationOptions& options,
                                             const DescribedRecordings& recordings,
                                             ExportReport& report) {
    std::vector<std::string> notes;
    std::string why;
    std::optional<StationMetadata> station = describeStation(options, recordings, notes, why);
    // Notes are passed on even when a refusal follows.
    for (const std::string& note : notes) {
        report.note(note);
    }
    if (!station) {
        report.refused(why);
    }
    return station;
}

}  // namespace rectool
