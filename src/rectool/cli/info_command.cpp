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
int runMergedInfo(const InfoPlan& plan, RecordingSet& set) {
    CoverageOptions coverageOptions;
    coverageOptions.withSamples = plan.withSamples;
    coverageOptions.threads = plan.threads;
    coverageOptions.progress = plan.progress;
    const Coverage coverage = coverageOf(set, coverageOptions);
    if (!coverage.failure.ok()) {
        std::fprintf(stderr, "rectool: %s: %s\n", coverage.failedPath.c_str(),
                     describeFailure(coverage.failure).c_str());
    }
    Output out(STDOUT_FILENO);
    if (plan.json) {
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
int runEachInfo(const InfoPlan& plan) {
    Output out(STDOUT_FILENO);
    SummaryOptions summaryOptions;
    summaryOptions.withSamples = plan.withSamples;
    summaryOptions.keepBlocks = plan.blocks;
    summaryOptions.threads = plan.threads;
    summaryOptions.progress = plan.progress;
    JsonWriter json(out);
    if (plan.json) {
        beginJsonDocument(json);
    }
    int status = 0;
    bool first = true;
    for (const std::string& path : plan.files) {
        const Summary summary = summarize(path, summaryOptions);
        const int own = statusOf(summary);
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        if (!problem.empty()) {
            std::fprintf(stderr, "rectool: %s\n", problem.c_str());
        }
        if (plan.json) {
            writeJsonRecording(json, summary, own, {plan.blocks});
        } else {
            if (!first) {
                out.write("\n");
            }
            writeTextReport(summary, {plan.blocks}, out);
        }
        first = false;
        out.flush();
        if (!out.ok()) {
            return reportWriteFailure(out);
        }
    }
    if (plan.json) {
        endJsonDocument(json);
        out.write("\n");
    }
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return status;
}

}  // namespace

std::optional<InfoPlan> planInfo(const InfoOptions& options) {
    if (options.merge && options.blocks) {
        std::fputs(
            "rectool: --blocks does not apply to --merge: a timeline has no lines of blocks\n",
            stderr);
        return std::nullopt;
    }
    auto files = expandInputs(options.files);
    if (!files) {
        return std::nullopt;
    }
    // Standard output is checked against every recording before anything
    // is written to it.
    if (const std::optional<std::string> input = inputThatIsStandardOutput(*files)) {
        static_cast<void>(refuseOutputIsRecording("standard output", *input));
        return std::nullopt;
    }
    InfoPlan plan;
    if (options.merge) {
        plan.timeline = openRecordingSet(*files, options.salvage);
        if (!plan.timeline) {
            return std::nullopt;
        }
    }
    plan.files = std::move(*files);
    plan.json = options.json;
    plan.blocks = options.blocks;
    plan.withSamples = !options.noSamples;
    plan.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    plan.threads = options.threads;
    return plan;
}

int runInfoPlan(InfoPlan& plan) {
    return plan.timeline ? runMergedInfo(plan, *plan.timeline) : runEachInfo(plan);
}

int runInfo(const InfoOptions& options) {
    std::optional<InfoPlan> plan = planInfo(options);
    return plan ? runInfoPlan(*plan) : 1;
}

}  // namespace rectool
