#include "rectool/cli/view_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "rec2txt/format.h"
#include "rectool/cli/command_station.h"
#include "rectool/model/coverage.h"
#include "rectool/model/page_collector.h"
#include "rectool/model/summary.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/page/html_page.h"
#include "rectool/report/text_report.h"
#include "rectool/station/sample_span.h"
#include "rectool/timeline/channel_list.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/window.h"
#include "toolkit/timeline_order.h"

namespace rectool {

namespace {

bool refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return false;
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

// A word as a shell reads it back.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::strchr("@%+=:,./-_", c) != nullptr;
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted.append("'");
}

// The page's options, and the command that made it without its window
// and output, to which the page adds the window in view.
PageOptions pageOptions(const ViewOptions& options) {
    PageOptions page;
    page.scale = options.scale;
    page.dayPlot = !options.noDayPlot;
    page.lineMinutes = static_cast<std::int32_t>(options.lineMinutes);
    page.spectrogram = !options.noSpectrogram && !options.dayPlotOnly;
    page.window = options.start || options.end;
    page.command = "rectool view";
    for (const std::string& file : options.files) {
        page.command.append(" ").append(shellWord(file));
    }
    if (options.channels != "all") {
        page.command.append(" --channels ").append(shellWord(options.channels));
    }
    if (options.scale == PlotScale::full) {
        page.command += " --scale full";
    }
    const CodeOptions& codes = options.station.codes;
    for (const auto& [name, value] :
         {std::pair{" --station-file ", &options.station.file},
          std::pair{" --network ", &codes.network}, std::pair{" --station ", &codes.station},
          std::pair{" --location ", &codes.location},
          std::pair{" --channel-codes ", &codes.channelCodes}}) {
        if (*value) {
            page.command.append(name).append(shellWord(**value));
        }
    }
    return page;
}

// About how long recordings of these bytes of blocks last: each sample
// takes one or two bytes and a bit of its block's flags.
std::int64_t spanOfBytes(const rec2txt::FileHeader& header, std::uint64_t bytes) {
    const double perSample = 1.5 * header.numChannels + header.numChannels / 8.0;
    return static_cast<std::int64_t>(static_cast<double>(bytes) / perSample) *
           std::max(header.msPerSample, 1);
}

// What the page asks of the walk: the channels drawn, the spectrogram's
// windows for the span it will about have, and whether to try keeping
// every sample: not where even the fewest samples the recordings' bytes
// of blocks can hold are more than a page holds. No bytes: a pipe.
PageRequest pageRequest(const rec2txt::FileHeader& header, const ViewPlan& plan,
                        std::uint64_t bytes) {
    const rec2txt::TimeWindow& window = plan.window;
    std::int64_t span = bytes > 0 ? spanOfBytes(header, bytes) : std::int64_t{3600000};
    if (window.start && window.end) {
        span = std::min(span, *window.end - *window.start);
    }
    PageRequest request;
    request.channels = plan.channels;
    if (plan.page.spectrogram) {
        request.spectrogram = spectrogramShape(header.msPerSample, span);
    }
    const double fewest =
        static_cast<double>(bytes) / (2.0 * header.numChannels + header.numChannels / 8.0);
    const double inWindow =
        window.start && window.end
            ? static_cast<double>(*window.end - *window.start) / std::max(header.msPerSample, 1)
            : fewest;
    // A window holds fewer samples than the recordings' bytes tell.
    request.fewestSamples = window.start || window.end ? 0 : static_cast<std::int64_t>(fewest);
    request.keepSamples =
        bytes == 0 || std::min(fewest, inWindow) * static_cast<double>(plan.channels.size()) <=
                          static_cast<double>(kShortPageBytes) * 3 / 8;
    return request;
}

// The channels and the window, refused as export refuses them.
bool planSelection(ViewPlan& plan, const ViewOptions& options, std::int32_t numChannels,
                   std::optional<rec2txt::UnixMs> firstTime) {
    std::string why;
    auto channels = parseChannelList(options.channels, numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    plan.channels = std::move(*channels);
    const auto texts = readWindowTexts(options.start, options.end);
    const auto window = texts ? resolveWindow(*texts, firstTime) : std::nullopt;
    if (!window) {
        return false;
    }
    plan.window = *window;
    return true;
}

void noteEmptyWindow(const PagePlots& plots, const PageOptions& options) {
    if (options.window && !plots.any) {
        std::fputs("rectool: the window holds no samples\n", stderr);
    }
}

// Bytes of blocks in recordings of these bytes in all.
std::uint64_t blockBytes(std::uint64_t bytes, std::size_t recordings) {
    const std::uint64_t headers = recordings * rec2txt::kHeaderSize;
    return bytes > headers ? bytes - headers : 0;
}

// The page of one recording.
int viewRecording(ViewPlan& plan) {
    const std::string& path = plan.files.front();
    rec2txt::Result<rec2txt::Recording>& recording = *plan.recording;
    // The summary and the plots come from one walk, so that a pipe serves
    // as well as a file.
    SummaryOptions summaryOptions;
    summaryOptions.window = plan.window;
    summaryOptions.keepBlocks = !plan.dayPlotOnly;
    summaryOptions.threads = plan.threads;
    summaryOptions.progress = plan.progress;
    summaryOptions.command = "view";
    std::optional<PageCollector> plots;
    if (recording && rec2txt::checkHeader(recording->header()).ok()) {
        plots.emplace(recording->header(),
                      pageRequest(recording->header(), plan,
                                  blockBytes(recording->fileSize().value_or(0), 1)));
    }
    const Summary summary = summarize(path, recording, summaryOptions, plots ? &*plots : nullptr);
    const std::string problem = unreadableMessage(summary);
    if (!problem.empty()) {
        std::fprintf(stderr, "rectool: %s\n", problem.c_str());
    }
    if (!summary.readable() || !summary.readFailure.ok() || !plots) {
        return 1;
    }
    plots->finish();
    const PagePlots drawn = plots->plots();
    noteEmptyWindow(drawn, plan.page);
    Output page = Output::create(plan.output);
    if (page.ok()) {
        const StationMetadata* station = plan.station ? &*plan.station : nullptr;
        if (plan.dayPlotOnly) {
            writeDayPlotPage(summary, drawn, plan.page, page, station);
        } else {
            writeHtmlPage(summary, drawn, plan.page, page, station);
        }
    }
    return closePage(page, plan.output, static_cast<int>(summary.finding()));
}

// The page of several recordings as one timeline: its coverage and its
// plots from one walk over them all.
int viewTimeline(const ViewPlan& plan, RecordingSet& set) {
    TimelineCollector plots(
        set.header,
        pageRequest(set.header, plan, blockBytes(set.totalBytes(), set.members.size())));
    CoverageOptions coverageOptions;
    coverageOptions.window = plan.window;
    coverageOptions.threads = plan.threads;
    coverageOptions.progress = plan.progress;
    coverageOptions.command = "view";
    const Coverage coverage = coverageOf(set, coverageOptions, &plots);
    plots.finish();
    if (!coverage.failure.ok()) {
        refuse(joined(coverage.failedPath, ": ", describeFailure(coverage.failure)));
        return 1;
    }
    const PagePlots drawn = plots.page().plots();
    noteEmptyWindow(drawn, plan.page);
    Output page = Output::create(plan.output);
    if (page.ok()) {
        const StationMetadata* station = plan.station ? &*plan.station : nullptr;
        if (plan.dayPlotOnly) {
            writeTimelineDayPlotPage(coverage, plots.tracks(), drawn, plan.page, page, station);
        } else {
            writeTimelinePage(coverage, plots.tracks(), set.leftOutRecordings, drawn, plan.page,
                              page, station);
        }
    }
    return closePage(page, plan.output, coverage.status());
}

// One recording: once it is open, the output is checked against it, the
// window's times of day are placed on its first day and the station is
// matched with it. One that cannot be opened or read is reported by the
// run.
bool planRecording(ViewPlan& plan, const ViewOptions& options, const StationSource& source) {
    plan.recording = openInput(plan.files.front());
    rec2txt::Result<rec2txt::Recording>& recording = *plan.recording;
    if (!recording) {
        return true;
    }
    OutputGuard guard({recording->descriptor()});
    if (options.station.file) {
        guard.alsoReads(*options.station.file, "the station file");
    }
    if (const auto refused = guard.take(plan.output)) {
        return refuse(*refused);
    }
    if (!rec2txt::checkHeader(recording->header()).ok()) {
        return true;
    }
    const auto first = toolkit::firstFullTime(*recording);
    if (!first) {
        return refuse(plan.files.front() + ": " + describeFailure(first.status()));
    }
    const std::int32_t numChannels = recording->header().numChannels;
    return planSelection(plan, options, numChannels, *first) &&
           (!source.known() ||
            describeCommandStation(source,
                                   describedRecording(plan.files.front(), *recording,
                                                      allChannels(numChannels), *first),
                                   plan.station));
}

// Every recording named, those left out too, is checked before anything
// is read.
bool planTimeline(ViewPlan& plan, const ViewOptions& options, const StationSource& source) {
    OutputGuard guard = OutputGuard::forRecordings(plan.files);
    if (options.station.file) {
        guard.alsoReads(*options.station.file, "the station file");
    }
    if (const auto refused = guard.take(plan.output)) {
        return refuse(*refused);
    }
    plan.timeline = openRecordingSet(plan.files, options.salvage);
    if (!plan.timeline) {
        return false;
    }
    if (plan.timeline->members.empty()) {
        return refuse("no recording is left to view");
    }
    RecordingSet& set = *plan.timeline;
    return planSelection(plan, options, set.header.numChannels, set.firstTime()) &&
           describeCommandStation(source, describedSet(set, allChannels(set.header.numChannels)),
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
    plan.page = pageOptions(options);
    plan.dayPlotOnly = options.dayPlotOnly;
    const bool planned = plan.files.size() == 1 ? planRecording(plan, options, *source)
                                                : planTimeline(plan, options, *source);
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
