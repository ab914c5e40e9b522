#include "rectool/cli/view_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "rec2txt/format.h"
#include "rectool/model/coverage.h"
#include "rectool/model/page_collector.h"
#include "rectool/model/summary.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "rectool/page/html_page.h"
#include "rectool/report/text_report.h"
#include "rectool/timeline/channel_list.h"
#include "rectool/timeline/input.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/window.h"
#include "toolkit/timeline_order.h"

namespace rectool {

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return 1;
}

bool progressOf(const ViewOptions& options) {
    return options.progress.value_or(isatty(STDERR_FILENO) == 1);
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
        page.command += " --channels " + shellWord(options.channels);
    }
    if (options.scale == PlotScale::full) {
        page.command += " --scale full";
    }
    return page;
}

// About how long recordings of these bytes last, from their size: each
// sample takes one or two bytes and a bit of its block's flags.
std::int64_t spanOfBytes(const rec2txt::FileHeader& header, std::uint64_t bytes) {
    const double perSample = 1.5 * header.numChannels + header.numChannels / 8.0;
    return static_cast<std::int64_t>(static_cast<double>(bytes) / perSample) *
           std::max(header.msPerSample, 1);
}

// What the page asks of the walk: the channels drawn, the spectrogram's
// windows for the span it will about have, and whether to try keeping
// every sample: not where even the fewest samples the recordings' bytes
// can hold are more than a page holds.
PageRequest pageRequest(const rec2txt::FileHeader& header,
                        const std::vector<std::int32_t>& channels,
                        const rec2txt::TimeWindow& window, std::uint64_t bytes,
                        const PageOptions& options) {
    std::int64_t span = bytes > 0 ? spanOfBytes(header, bytes) : std::int64_t{3600000};
    if (window.start && window.end) {
        span = std::min(span, *window.end - *window.start);
    }
    PageRequest request;
    request.channels = channels;
    if (options.spectrogram) {
        request.spectrogram = spectrogramShape(header.msPerSample, span);
    }
    const double fewest =
        static_cast<double>(bytes) / (2.0 * header.numChannels + header.numChannels / 8.0);
    const double inWindow =
        window.start && window.end
            ? static_cast<double>(*window.end - *window.start) / std::max(header.msPerSample, 1)
            : fewest;
    request.keepSamples =
        bytes == 0 || std::min(fewest, inWindow) * static_cast<double>(channels.size()) <=
                          static_cast<double>(kShortPageBytes) * 3 / 8;
    return request;
}

// The window and the channels of a page, refused as export refuses them.
struct Selection {
    std::vector<std::int32_t> channels;
    rec2txt::TimeWindow window;
};

std::optional<Selection> selectionOf(const ViewOptions& options, std::int32_t numChannels,
                                     std::optional<rec2txt::UnixMs> firstTime) {
    std::string why;
    auto channels = parseChannelList(options.channels, numChannels, why);
    if (!channels) {
        refuse("--channels " + options.channels + ": " + why);
        return std::nullopt;
    }
    const auto texts = readWindowTexts(options.start, options.end);
    const auto window = texts ? resolveWindow(*texts, firstTime) : std::nullopt;
    if (!window) {
        return std::nullopt;
    }
    return Selection{std::move(*channels), *window};
}

void noteEmptyWindow(const PagePlots& plots, const PageOptions& options) {
    if (options.window && !plots.any) {
        std::fputs("rectool: the window holds no samples\n", stderr);
    }
}

// The page of one recording.
int viewRecording(const std::string& path, const ViewOptions& options) {
    rec2txt::Result<rec2txt::Recording> recording = openInput(path);
    if (recording) {
        OutputGuard guard({recording->descriptor()});
        if (const auto refused = guard.take(options.output)) {
            return refuse(*refused);
        }
    }
    const PageOptions page = pageOptions(options);
    std::optional<PageCollector> plots;
    SummaryOptions summaryOptions;
    if (recording && rec2txt::checkHeader(recording->header()).ok()) {
        const auto first = toolkit::firstFullTime(*recording);
        if (!first) {
            return refuse(path + ": " + describeFailure(first.status()));
        }
        const auto selection = selectionOf(options, recording->header().numChannels, *first);
        if (!selection) {
            return 1;
        }
        summaryOptions.window = selection->window;
        const std::uint64_t size = recording->fileSize().value_or(0);
        plots.emplace(
            recording->header(),
            pageRequest(recording->header(), selection->channels, selection->window,
                        size > rec2txt::kHeaderSize ? size - rec2txt::kHeaderSize : 0, page));
    }
    // The summary and the plots come from one walk, so that a pipe serves
    // as well as a file.
    summaryOptions.keepBlocks = !options.dayPlotOnly;
    summaryOptions.threads = options.threads;
    summaryOptions.progress = progressOf(options);
    summaryOptions.command = "view";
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
    noteEmptyWindow(drawn, page);
    Output out = Output::create(options.output);
    if (out.ok()) {
        if (options.dayPlotOnly) {
            writeDayPlotPage(summary, drawn, page, out);
        } else {
            writeHtmlPage(summary, drawn, page, out);
        }
    }
    return closePage(out, options.output, static_cast<int>(summary.finding()));
}

// The page of several recordings as one timeline: its coverage and its
// plots from one walk over them all.
int viewTimeline(const std::vector<std::string>& files, const ViewOptions& options) {
    // Every recording named, those left out too, is checked before
    // anything is read or written.
    OutputGuard guard = OutputGuard::forRecordings(files);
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
    const auto selection = selectionOf(options, set->header.numChannels, set->firstTime());
    if (!selection) {
        return 1;
    }
    const PageOptions page = pageOptions(options);
    // The headers hold no samples.
    const std::uint64_t headers = set->members.size() * rec2txt::kHeaderSize;
    const std::uint64_t bytes = set->totalBytes() > headers ? set->totalBytes() - headers : 0;
    TimelineCollector plots(
        set->header, pageRequest(set->header, selection->channels, selection->window, bytes, page));
    CoverageOptions coverageOptions;
    coverageOptions.window = selection->window;
    coverageOptions.threads = 0;
    coverageOptions.progress = progressOf(options);
    coverageOptions.command = "view";
    const Coverage coverage = coverageOf(*set, coverageOptions, &plots);
    plots.finish();
    if (!coverage.failure.ok()) {
        refuse(joined(coverage.failedPath, ": ", describeFailure(coverage.failure)));
        return 1;
    }
    const PagePlots drawn = plots.page().plots();
    noteEmptyWindow(drawn, page);
    Output out = Output::create(options.output);
    if (out.ok()) {
        if (options.dayPlotOnly) {
            writeTimelineDayPlotPage(coverage, plots.tracks(), drawn, page, out);
        } else {
            writeTimelinePage(coverage, plots.tracks(), set->leftOutRecordings, drawn, page, out);
        }
    }
    return closePage(out, options.output, coverage.status());
}

}  // namespace

int runView(const ViewOptions& options) {
    const auto files = expandInputs(options.files);
    if (!files) {
        return 1;
    }
    return files->size() == 1 ? viewRecording(files->front(), options)
                              : viewTimeline(*files, options);
}

}  // namespace rectool
