/*
 * Reports on recordings to standard output, as text or JSON, in two stages. planInfo makes the
 * checks that can refuse the run and fills an InfoPlan; runInfoPlan then walks the recordings and
 * writes. A plan with a timeline gives one coverage report, and a plan without one gives a report
 * for each file. In the second case stations and readOnce run parallel to files, so the same index
 * must serve all three.
 */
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

// The numeric value of the finding is the exit status, so renumbering the findings would change
// what callers of the command see.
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
    // describeTimeline has sized stations to one entry, so front() is valid even when no station
    // was matched.
    const StationMetadata* station = plan.stations.front() ? &*plan.stations.front() : nullptr;
    CoverageOptions coverageOptions;
    coverageOptions.withSamples = plan.withSamples;
    coverageOptions.threads = plan.threads;
    coverageOptions.progress = plan.progress;
    const Coverage coverage = coverageOf(set, coverageOptions);
    // A failed walk does not end the run here: the report is still written, and the exit status
    // comes from the coverage.
    if (!coverage.failure.ok()) {
        std::fprintf(stderr, "rectool: %s: %s\n", coverage.failedPath.c_str(),
                     describeFailure(coverage.failure).c_str());
    }
    Output out(STDOUT_FILENO);
    if (plan.json) {
        JsonWriter json(out);
        writeCoverageJson(coverage, json, station);
        out.write("\n");
    } else {
        writeCoverageText(coverage, out, station);
    }
    // The writes above are not checked one by one; a failure among them is noticed only here.
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return coverage.status();
}

// Each recording on its own, one report after the other.
int runEachInfo(InfoPlan& plan) {
    Output out(STDOUT_FILENO);
    SummaryOptions summaryOptions;
    summaryOptions.withSamples = plan.withSamples;
    summaryOptions.keepBlocks = plan.blocks;
    summaryOptions.threads = plan.threads;
    summaryOptions.progress = plan.progress;
    JsonWriter json(out);
    // All recordings go into one JSON document, begun once before the loop and ended once after
    // it.
    if (plan.json) {
        beginJsonDocument(json);
    }
    int status = 0;
    bool first = true;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const std::string& path = plan.files[i];
        // A recording that describeEach kept open is walked through that same object; the others
        // are passed by path alone.
        const Summary summary = plan.readOnce[i]
                                    ? summarize(path, *plan.readOnce[i], summaryOptions)
                                    : summarize(path, summaryOptions);
        const StationMetadata* station = plan.stations[i] ? &*plan.stations[i] : nullptr;
        const int own = statusOf(summary);
        // The run ends with the worst status of its recordings, while each JSON entry carries only
        // its own.
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        // An unreadable recording gets a message but does not stop the loop; its report is still
        // written and the next file follows.
        if (!problem.empty()) {
            std::fprintf(stderr, "rectool: %s\n", problem.c_str());
        }
        if (plan.json) {
            writeJsonRecording(json, summary, own, {plan.blocks, station});
        } else {
            if (!first) {
                out.write("\n");
            }
            writeTextReport(summary, {plan.blocks, station}, out);
        }
        first = false;
        // Flushing after each recording puts its report out before the next walk begins, and lets
        // a failed write end the run without walking the remaining files.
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

// The station of each recording that can be read, matched before any
// report is written; those read once stay open for their walk.
bool describeEach(const StationSource& source, InfoPlan& plan) {
    // Both vectors are sized before the early return, because runEachInfo indexes them for every
    // file even when no codes are known.
    plan.stations.resize(plan.files.size());
    plan.readOnce.resize(plan.files.size());
    if (!source.known()) {
        return true;
    }
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        rec2txt::Result<rec2txt::Recording> recording = openInput(plan.files[i]);
        // A file that cannot be opened, or whose header fails the check, is no refusal here: its
        // station stays empty and the run reports on it later.
        if (recording && rec2txt::checkHeader(recording->header()).ok()) {
            const DescribedRecordings described = describedRecording(
                plan.files[i], *recording, allChannels(recording->header().numChannels));
            if (!describeCommandStation(source, described, plan.stations[i])) {
                return false;
            }
        }
        // This stands outside the header check, so that a pipe with a bad header is kept as well;
        // opening it again could not bring back the bytes already read. The move comes last
        // because the matching above still uses the recording.
        if (recording && !recording->seekable()) {
            plan.readOnce[i] = std::move(recording);
        }
    }
    return true;
}

// The station of the timeline.
bool describeTimeline(const StationSource& source, InfoPlan& plan) {
    RecordingSet& set = *plan.timeline;
    plan.stations.resize(1);
    // A set without members counts as success with an empty station; the short circuit keeps the
    // matching from being tried on it.
    return set.members.empty() ||
           describeCommandStation(source, describedSet(set, allChannels(set.header.numChannels)),
                                  plan.stations[0]);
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
    // The station options are settled before any recording is opened, so a refusal of them comes
    // first.
    const std::optional<StationSource> source = commandStationSource(options.station);
    if (!source) {
        return std::nullopt;
    }
    InfoPlan plan;
    if (options.merge) {
        plan.timeline = openRecordingSet(*files, options.salvage);
        if (!plan.timeline) {
            return std::nullopt;
        }
    }
    // Moved only now, as openRecordingSet above still reads the list, but before describeEach,
    // which takes its paths from the plan.
    plan.files = std::move(*files);
    if (!(plan.timeline ? describeTimeline(*source, plan) : describeEach(*source, plan))) {
        return std::nullopt;
    }
    plan.json = options.json;
    plan.blocks = options.blocks;
    plan.withSamples = !options.noSamples;
    // An explicit option wins; without one, progress is shown only when standard error is a
    // terminal.
    plan.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    plan.threads = options.threads;
    return plan;
}

int runInfoPlan(InfoPlan& plan) {
    // The presence of the timeline, not a flag, chooses the kind of report.
    return plan.timeline ? runMergedInfo(plan, *plan.timeline) : runEachInfo(plan);
}

int runInfo(const InfoOptions& options) {
    std::optional<InfoPlan> plan = planInfo(options);
    return plan ? runInfoPlan(*plan) : 1;
}

}  // namespace rectool
