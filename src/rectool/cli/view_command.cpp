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

int refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return 1;
}

bool progressOf(const ViewOptions& options) {
    return options.progress.value_or(isatty(STDERR_FILENO) == 1);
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
        return 1;
    }
    return status;
}

// The page of one recording.
int viewRecording(const std::string& path, const ViewOptions& options,
                  const StationSource& source) {
    rec2txt::Result<rec2txt::Recording> recording = openInput(path);
    std::optional<StationMetadata> station;
    if (recording) {
        OutputGuard guard({recording->descriptor()});
        if (options.station.file) {
            guard.alsoReads(*options.station.file, "the station file");
        }
        if (const auto refused = guard.take(options.output)) {
            return refuse(*refused);
        }
        if (source.known() && rec2txt::checkHeader(recording->header()).ok() &&
            !describeCommandStation(
                source,
                describedRecording(path, *recording, allChannels(recording->header().numChannels)),
                station)) {
            return 1;
        }
    }
    // The summary and the plots come from one walk, so that a pipe serves
    // as well as a file.
    SummaryOptions summaryOptions;
    summaryOptions.keepBlocks = true;
    summaryOptions.threads = options.threads;
    summaryOptions.progress = progressOf(options);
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
    Output page = Output::create(options.output);
    if (page.ok()) {
        writeHtmlPage(summary, pageLevels(*plots), page, station ? &*station : nullptr);
    }
    return closePage(page, options.output, static_cast<int>(summary.finding()));
}

// The page of several recordings as one timeline: its coverage and its
// plots from one walk over them all.
int viewTimeline(const std::vector<std::string>& files, const ViewOptions& options,
                 const StationSource& source) {
    // Every recording named, those left out too, is checked before
    // anything is read or written.
    OutputGuard guard = OutputGuard::forRecordings(files);
    if (options.station.file) {
        guard.alsoReads(*options.station.file, "the station file");
    }
    if (const auto refused = guard.take(options.output)) {
        return refuse(*refused);
    }
    auto set = openRecordingSet(files, options.salvage);
    if (!set) {
        return 1;
    }
    if (set->members.empty()) {
        return refuse("no recording is left to view");
    }
    std::optional<StationMetadata> station;
    if (!describeCommandStation(source, describedSet(*set, allChannels(set->header.numChannels)),
                                station)) {
        return 1;
    }
    TimelineCollector plots(set->header);
    CoverageOptions coverageOptions;
    coverageOptions.threads = 0;
    coverageOptions.progress = progressOf(options);
    coverageOptions.command = "view";
    const Coverage coverage = coverageOf(*set, coverageOptions, &plots);
    plots.finish();
    if (!coverage.failure.ok()) {
        refuse(joined(coverage.failedPath, ": ", describeFailure(coverage.failure)));
        return 1;
    }
    Output page = Output::create(options.output);
    if (page.ok()) {
        writeTimelinePage(coverage, plots.tracks(), set->leftOutRecordings,
                          pageLevels(plots.envelope()), page, station ? &*station : nullptr);
    }
    return closePage(page, options.output, coverage.status());
}

}  // namespace

int runView(const ViewOptions& options) {
    const auto files = expandInputs(options.files);
    if (!files) {
        return 1;
    }
    const std::optional<StationSource> source = commandStationSource(options.station);
    if (!source) {
        return 1;
    }
    return files->size() == 1 ? viewRecording(files->front(), options, *source)
                              : viewTimeline(*files, options, *source);
}

}  // namespace rectool
