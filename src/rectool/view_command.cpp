/*
 * Turns one recording into an HTML page: the input is opened, the output path is checked against
 * it, and a single summarizing pass also feeds the envelope collector. The page is written only
 * once that pass has succeeded, and the exit status is the summary's finding, or 1 when a step
 * failed.
 */
#include "rectool/view_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/envelope.h"
#include "rectool/html_page.h"
#include "rectool/input.h"
#include "rectool/output.h"
#include "rectool/output_guard.h"
#include "rectool/summary.h"
#include "rectool/text_report.h"

namespace rectool {

int runView(const ViewOptions& options) {
    rec2txt::Result<rec2txt::Recording> recording = openInput(options.file);
    if (recording) {
        OutputGuard guard({recording->descriptor()});
        // Has to come before Output::create, so that a refused path is never opened for writing.
        if (const auto refused = guard.take(options.output)) {
            std::fprintf(stderr, "rectool: %s\n", refused->c_str());
            return 1;
        }
    }
    // The summary and the plots come from one walk, so that a pipe serves
    // as well as a file.
    SummaryOptions summaryOptions;
    summaryOptions.keepBlocks = true;
    summaryOptions.threads = options.threads;
    summaryOptions.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    summaryOptions.command = "view";
    std::optional<EnvelopeCollector> plots;
    // If the header fails its check, plots stays empty; summarize still runs, with a null
    // collector, and its summary supplies the message.
    if (recording && rec2txt::checkHeader(recording->header()).ok()) {
        plots.emplace(recording->header().numChannels, recording->header().msPerSample);
    }
    const Summary summary =
        summarize(options.file, recording, summaryOptions, plots ? &*plots : nullptr);
    const std::string problem = unreadableMessage(summary);
    if (!problem.empty()) {
        std::fprintf(stderr, "rectool: %s\n", problem.c_str());
    }
    // Returning here leaves the output untouched when the recording could not be read through.
    if (!summary.readable() || !summary.readFailure.ok() || !plots) {
        return 1;
    }
    Output page = Output::create(options.output);
    if (page.ok()) {
        std::vector<Envelope> levels;
        for (const std::int32_t times : kPageLevels) {
            levels.push_back(plots->envelope(kMostColumns * times));
        }
        writeHtmlPage(summary, levels, page);
    }
    if (!page.close()) {
        // A closed pipe still gives status 1, but without a message.
        if (!page.pipeClosed()) {
            std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", options.output.c_str(),
                         std::strerror(page.error()));
        }
        return 1;
    }
    return static_cast<int>(summary.finding());
}

}  // namespace rectool
