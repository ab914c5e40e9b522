/*
 * Opens the station source that a command's options ask for and matches it with recordings,
 * printing notes and refusals on standard error.
 */
#include "rectool/cli/command_station.h"

#include <cstdio>
#include <string>
#include <vector>

namespace rectool {

namespace {

void print(const std::string& text) {
    std::fprintf(stderr, "rectool: %s\n", text.c_str());
}

}  // namespace

std::optional<StationSource> commandStationSource(const StationOptions& options) {
    std::vector<std::string> notes;
    std::string why;
    std::optional<StationSource> source = StationSource::open(options, notes, why);
    // Printed before source is checked, so the notes come out ahead of a refusal too.
    for (const std::string& note : notes) {
        print(note);
    }
    if (!source) {
        print(why);
    }
    return source;
}

bool describeCommandStation(const StationSource& source, const DescribedRecordings& recordings,
                            std::optional<StationMetadata>& station) {
    // Without known codes this succeeds and leaves station untouched.
    if (!source.known()) {
        return true;
    }
    std::string why;
    station = source.describe(recordings, why);
    if (!station) {
        print(why);
        return false;
    }
    return true;
}

}  // namespace rectool
