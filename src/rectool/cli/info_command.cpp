#include "rectool/cli/info_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/model/coverage.h"
#include "rectool/model/summary.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/report/coverage_report.h"
#include "rectool/report/json_report.h"
#include "rectool/report/text_report.h"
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
int runMergedInfo(const InfoOptions& options, const std::vector<std::string>& files) {
    auto set = openRecordingSet(files, options.salvage);
    if (!set) {
        return 1;
    }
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
        writeCoverageJson(coverage, json);
        out.write("\n");
    } else {
        writeCoverageText(coverage, out);
    }
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return coverage.status();
}

// Each recording on its own, one report after the other.
int runEachInfo(const InfoOptions& options, const std::vector<std::string>& files) {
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
    for (const std::string& path : files) {
        const Summary summary = summarize(path, summaryOptions);
        const int own = statusOf(summary);
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        if (!problem.empty()) {
            std::fprintf(stderr, "rectool: %s\n", problem.c_str());
        }
        if (options.json) {
            writeJsonRecording(json, summary, own, {options.blocks});
        } else {
            if (!first) {
                out.write("\n");
            }
            writeTextReport(summary, {options.blocks}, out);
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
    return options.merge ? runMergedInfo(options, *files) : runEachInfo(options, *files);
}

}  // namespace rectool
