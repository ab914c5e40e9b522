#include "rectool/cli/view_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/cli/command_station.h"
#include "rectool/model/coverage.h"
#include "rectool/model/envelope.h"
#include "rectool/model/summary.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/page/html_page.h"
#include "rectool/report/text_report.h"
#include "rectool/station/sample_span.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"

namespace rectool {

namespace {

bool refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return false;
}

std::vector<Envelope> pageLevels(const EnvelopeCollector& plots) {
    std::vector<Envelope> levels;
    for (const std::int32_t times : kPageLevels) {
        levels.push_back(plots.envelope(kMostColumns * times));
    }
    return levels;
}

// Closes the page; 1 after a message when it could not be written whole.
int closePage(Output& page, const std::string& path, int status) {
    if (!page.close()) {
        if (!page.pipeClosed()) {
            std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", path.c_str(),
                         std::strerror(page.error()));
        }
        if (page.discard()) {
            std::fprintf(stderr, "rectool: %s: removed, as it could not be completed\n",
                         path.c_str());
        }
        return 1;
    }
    return status;
}

// The page of one recording.
int viewRecording(ViewPlan& plan) {
    const std::string& path = plan.files.front();
    rec2txt::Result<rec2txt::Recording>& recording = *plan.recording;
    // The summary and the plots come from one walk, so that a pipe serves
    // as well as a file.
    SummaryOptions summaryOptions;
    summaryOptions.keepBlocks = true;
    summaryOptions.threads = plan.threads;
    summaryOptions.progress = plan.progress;
    summaryOptions.command = "view";
    std::optional<EnvelopeCollector> plots;
    if (recording && rec2txt::checkHeader(recording->header()).ok()) {
        plots.emplace(recording->header().numChannels, recording->header().msPerSample);
    }
    const Summary summary = summarize(path, recording, summaryOptions, plots ? &*plots : nullptr);
    const std::string problem = unreadableMessage(summary);
    if (!problem.empty()) {
        std::fprintf(stderr, "rectool: %s\n", problem.c_str());
    }
    if (!summary.readable() || !summary.readFailure.ok() || !plots) {
        return 1;
    }
    Output page = Output::create(plan.output);
    if (page.ok()) {
        writeHtmlPage(summary, pageLevels(*plots), page, plan.station ? &*plan.station : nullptr);
    }
    return closePage(page, plan.output, static_cast<int>(summary.finding()));
}

// The page of several recordings as one timeline: its coverage and its
// plots from one walk over them all.
int viewTimeline(const ViewPlan& plan, RecordingSet& set) {
    TimelineCollector plots(set.header);
    CoverageOptions coverageOptions;
    coverageOptions.threads = plan.threads;
    coverageOptions.progress = plan.progress;
    coverageOptions.command = "view";
    const Coverage coverage = coverageOf(set, coverageOptions, &plots);
    plots.finish();
    if (!coverage.failure.ok()) {
        refuse(joined(coverage.failedPath, ": ", describeFailure(coverage.failure)));
        return 1;
    }
    Output page = Output::create(plan.output);
    if (page.ok()) {
        writeTimelinePage(coverage, plots.tracks(), set.leftOutRecordings,
                          pageLevels(plots.envelope()), page,
                          plan.station ? &*plan.station : nullptr);
    }
    return closePage(page, plan.output, coverage.status());
}

// One recording: the output is checked against it once it is open, and
// the station matched with it.
bool planRecording(ViewPlan& plan, const StationOptions& options, const StationSource& source) {
    plan.recording = openInput(plan.files.front());
    rec2txt::Result<rec2txt::Recording>& recording = *plan.recording;
    if (!recording) {
        return true;
    }
    OutputGuard guard({recording->descriptor()});
    if (options.file) {
        guard.alsoReads(*options.file, "the station file");
    }
    if (const auto refused = guard.take(plan.output)) {
        return refuse(*refused);
    }
    return !source.known() || !rec2txt::checkHeader(recording->header()).ok() ||
           describeCommandStation(source,
                                  describedRecording(plan.files.front(), *recording,
                                                     allChannels(recording->header().numChannels)),
                                  plan.station);
}

// Every recording named, those left out too, is checked before anything
// is read.
bool planTimeline(ViewPlan& plan, bool salvage, const StationOptions& options,
                  const StationSource& source) {
    OutputGuard guard = OutputGuard::forRecordings(plan.files);
    if (options.file) {
        guard.alsoReads(*options.file, "the station file");
    }
    if (const auto refused = guard.take(plan.output)) {
        return refuse(*refused);
    }
    plan.timeline = openRecordingSet(plan.files, salvage);
    if (!plan.timeline) {
        return false;
    }
    if (plan.timeline->members.empty()) {
        return refuse("no recording is left to view");
    }
    RecordingSet& set = *plan.timeline;
    return describeCommandStation(source, describedSet(set, allChannels(set.header.numChannels)),
                                  plan.station);
}

}  // namespace

std::optional<ViewPlan> planView(const ViewOptions& options) {
    auto files = expandInputs(options.files);
    if (!files) {
        return std::nullopt;
    }
    const std::optional<StationSource> source = commandStationSource(options.station);
    if (!source) {
        return std::nullopt;
    }
    ViewPlan plan;
    plan.files = std::move(*files);
    plan.output = options.output;
    plan.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    plan.threads = options.threads;
    const bool planned = plan.files.size() == 1
                             ? planRecording(plan, options.station, *source)
                             : planTimeline(plan, options.salvage, options.station, *source);
    return planned ? std::optional(std::move(plan)) : std::nullopt;
}

int runViewPlan(ViewPlan& plan) {
    return plan.timeline ? viewTimeline(plan, *plan.timeline) : viewRecording(plan);
}

int runView(const ViewOptions& options) {
    std::optional<ViewPlan> plan = planView(options);
    return plan ? runViewPlan(*plan) : 1;
}

}  // namespace rectool
