/*
 * Writes one StationXML document for recordings taken together as a single timeline. Options,
 * inputs and the output path are checked first, then the station source and the recordings are
 * opened and the span of their samples is found. The station matched over that span fills a
 * request, from which the document is built whole in memory. Only then does writeDocument open the
 * output, so an earlier refusal writes no part of a document. Each failure ends with status 1.
 */
#include "rectool/cli/stationxml_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rectool/cli/command_station.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/station/sample_span.h"
#include "rectool/station/station_facts.h"
#include "rectool/stationxml/stationxml_document.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"

#ifndef REC2TXT_VERSION
#define REC2TXT_VERSION "unknown"
#endif

namespace rectool {

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return 1;
}

// The place options: only without a station file, each of its range.
std::string placeProblem(const StationXmlOptions& options) {
    // Entry k here and entry k of facts must name the same quantity, since the loop pairs them by
    // index.
    const std::pair<const char*, const std::optional<double>*> given[] = {
        {"--latitude", &options.latitude},
        {"--longitude", &options.longitude},
        {"--elevation", &options.elevation}};
    const Fact facts[] = {Fact::latitude, Fact::longitude, Fact::elevation};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& [name, value] = given[k];
        if (!*value) {
            continue;
        }
        // Tested before the range, so a value out of range given along with a station file is
        // refused because of the file.
        if (options.station.file) {
            return joined(name, " goes without --station-file, whose file gives the place");
        }
        if (const std::string problem = factProblem(facts[k], **value); !problem.empty()) {
            return joined(name, " ", numberText(**value), " ", problem);
        }
    }
    return {};
}

// When the document was made: the run's time, or SOURCE_DATE_EPOCH's for
// documents that a build makes again byte for byte.
rec2txt::UnixMs createdAt() {
    const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
    // An empty value must be kept out here: strtoll would give 0 with end at the terminator, which
    // would pass the test below as a valid time.
    if (fixed != nullptr && *fixed != '\0') {
        char* end = nullptr;
        const long long seconds = std::strtoll(fixed, &end, 10);
        // The whole text must be a number in range, so "12x" or a negative value falls back to the
        // clock; "86400" gives 86400000 ms.
        if (*end == '\0' && seconds >= 0 && seconds < 253402300800LL) {
            return static_cast<rec2txt::UnixMs>(seconds) * 1000;
        }
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

int writeDocument(const std::string& path, const std::string& document) {
    Output out = Output::create(path);
    if (out.ok()) {
        out.write(document);
    }
    // Reached after a failed create too, as this is the one place where a failure is reported. A
    // closed pipe gives no message but still status 1.
    if (!out.close()) {
        if (!out.pipeClosed()) {
            refuse(joined(path == "-" ? "standard output" : path,
                          ": cannot be written: ", std::strerror(out.error())));
        }
        return 1;
    }
    return 0;
}

}  // namespace

int runStationXml(const StationXmlOptions& options) {
    if (const std::string problem = placeProblem(options); !problem.empty()) {
        return refuse(problem);
    }
    const auto files = expandInputs(options.files);
    if (!files) {
        return 1;
    }
    OutputGuard guard = OutputGuard::forRecordings(*files);
    if (options.station.file) {
        guard.alsoReads(*options.station.file, "the station file");
    }
    if (const auto refused = guard.take(options.output)) {
        return refuse(*refused);
    }
    const std::optional<StationSource> source = commandStationSource(options.station);
    // A refused source leaves set empty, so the one check below covers both failures. The false
    // takes the place of the salvage option that info passes.
    auto set = source ? openRecordingSet(*files, false) : std::nullopt;
    if (!set) {
        return 1;
    }
    std::string why;
    const std::optional<SampleSpan> span = sampleSpanOf(*set, why);
    if (!span) {
        return refuse(why);
    }
    // A missing span is a failure explained by why; a span without a first sample means that the
    // recordings hold none.
    if (!span->first) {
        return refuse("the recordings hold no sample, and StationXML describes a span of them");
    }
    DescribedRecordings described = describedSet(*set, allChannels(set->header.numChannels));
    described.first = span->first;
    // The last time is already known from the span, so the callback returns a copy of it and never
    // sets its error text.
    described.last = [last = *span->last](std::string&) { return std::optional(last); };
    std::optional<StationMetadata> station = source->describe(described, why);
    if (!station) {
        return refuse(why);
    }
    // placeProblem lets no place option through beside a station file, so copying them in that
    // case would overwrite the file's place with empty values.
    if (!station->file) {
        station->latitude = options.latitude;
        station->longitude = options.longitude;
        station->elevation = options.elevation;
    }
    StationXmlRequest request;
    // The request only points to the local station, which must outlive the call that builds the
    // document.
    request.station = &*station;
    request.start = *span->first;
    // The end lies one sample interval past the last sample: 100 samples of 10 ms from 0 have
    // their last at 990 and end at 1000.
    request.end = *span->last + set->header.msPerSample;
    request.sampleRate = set->header.sampleRate;
    request.created = createdAt();
    request.module = joined("rectool ", REC2TXT_VERSION);
    const std::optional<std::string> document = stationXmlDocument(request, why);
    if (!document) {
        return refuse(why);
    }
    return writeDocument(options.output, *document);
}

}  // namespace rectool
