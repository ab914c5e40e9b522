#include "rectool/cli/info_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/cli/command_station.h"
#include "rectool/model/coverage.h"
#include "rectool/model/summary.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/report/coverage_report.h"
#include "rectool/report/json_report.h"
#include "rectool/report/text_report.h"
#include "rectool/station/sample_span.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

namespace {

int statusOf(const Summary& summary) {
    return static_cast<int>(summary.finding());
}

// A closed pipe ends the run quietly; any other failure gets a message.
int reportWriteFailure(const Output& out) {
    if (!out.pipeClosed()) {
        std::fprintf(stderr, "rectool: cannot write the report: %s\n", std::strerror(out.error()));
    }
    return 1;
}

// The recordings as one timeline: its coverage.
int runMergedInfo(const InfoOptions& options, const std::vector<std::string>& files,
                  const StationSource& source) {
    auto set = openRecordingSet(files, options.salvage);
    if (!set) {
        return 1;
    }
    std::optional<StationMetadata> station;
    if (!set->members.empty() &&
        !describeCommandStation(source, describedSet(*set, allChannels(set->header.numChannels)),
                                station)) {
        return 1;
    }
    const StationMetadata* described = station ? &*station : nullptr;
    CoverageOptions coverageOptions;
    coverageOptions.withSamples = !options.noSamples;
    coverageOptions.threads = options.threads;
    coverageOptions.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    const Coverage coverage = coverageOf(*set, coverageOptions);
    if (!coverage.failure.ok()) {
        std::fprintf(stderr, "rectool: %s: %s\n", coverage.failedPath.c_str(),
                     describeFailure(coverage.failure).c_str());
    }
    Output out(STDOUT_FILENO);
    if (options.json) {
        JsonWriter json(out);
        writeCoverageJson(coverage, json, described);
        out.write("\n");
    } else {
        writeCoverageText(coverage, out, described);
    }
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return coverage.status();
}

// The station of each recording that can be read, matched before any
// report is written; those read once stay open for their walk.
struct EachStation {
    std::vector<std::optional<StationMetadata>> stations;
    std::vector<std::optional<rec2txt::Result<rec2txt::Recording>>> readOnce;
};

bool describeEach(const StationSource& source, const std::vector<std::string>& files,
                  EachStation& each) {
    each.stations.resize(files.size());
    each.readOnce.resize(files.size());
    if (!source.known()) {
        return true;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        rec2txt::Result<rec2txt::Recording> recording = openInput(files[i]);
        if (recording && rec2txt::checkHeader(recording->header()).ok()) {
            const DescribedRecordings described = describedRecording(
                files[i], *recording, allChannels(recording->header().numChannels));
            if (!describeCommandStation(source, described, each.stations[i])) {
                return false;
            }
        }
        if (recording && !recording->seekable()) {
            each.readOnce[i] = std::move(recording);
        }
    }
    return true;
}

// Each recording on its own, one report after the other.
int runEachInfo(const InfoOptions& options, const std::vector<std::string>& files,
                const StationSource& source) {
    EachStation each;
    if (!describeEach(source, files, each)) {
        return 1;
    }
    Output out(STDOUT_FILENO);
    SummaryOptions summaryOptions;
    summaryOptions.withSamples = !options.noSamples;
    summaryOptions.keepBlocks = options.blocks;
    summaryOptions.threads = options.threads;
    summaryOptions.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    JsonWriter json(out);
    if (options.json) {
        beginJsonDocument(json);
    }
    int status = 0;
    bool first = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        const Summary summary = each.readOnce[i]
                                    ? summarize(path, *each.readOnce[i], summaryOptions)
                                    : summarize(path, summaryOptions);
        const StationMetadata* station = each.stations[i] ? &*each.stations[i] : nullptr;
        const int own = statusOf(summary);
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        if (!problem.empty()) {
            std::fprintf(stderr, "rectool: %s\n", problem.c_str());
        }
        if (options.json) {
            writeJsonRecording(json, summary, own, {options.blocks, station});
        } else {
            if (!first) {
                out.write("\n");
            }
            writeTextReport(summary, {options.blocks, station}, out);
        }
        first = false;
        out.flush();
        if (!out.ok()) {
            return reportWriteFailure(out);
        }
    }
    if (options.json) {
        endJsonDocument(json);
        out.write("\n");
    }
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return status;
}

}  // namespace

int runInfo(const InfoOptions& options) {
    const auto files = expandInputs(options.files);
    if (!files) {
        return 1;
    }
    // Standard output is checked against every recording before anything
    // is written to it.
    if (const std::optional<std::string> input = inputThatIsStandardOutput(*files)) {
        return refuseOutputIsRecording("standard output", *input);
    }
    const std::optional<StationSource> source = commandStationSource(options.station);
    if (!source) {
        return 1;
    }
    return options.merge ? runMergedInfo(options, *files, *source)
                         : runEachInfo(options, *files, *source);
}

}  // namespace rectool
