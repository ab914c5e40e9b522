#include "rectool/view_command.h"

#include <cstdio>
#include <cstring>

#include "rec2txt/recording.h"
#include "rec2txt/same_file.h"
#include "rectool/html_page.h"
#include "rectool/output.h"
#include "rectool/summary.h"
#include "rectool/text_report.h"

namespace rectool {

int runView(const ViewOptions& options) {
    SummaryOptions summaryOptions;
    summaryOptions.keepBlocks = true;
    summaryOptions.threads = 0;
    const Summary summary = summarize(options.file, summaryOptions);
    const std::string problem = unreadableMessage(summary);
    if (!problem.empty()) {
        std::fprintf(stderr, "rectool: %s\n", problem.c_str());
    }
    if (!summary.readable() || !summary.readFailure.ok()) {
        return 1;
    }
    auto recording = rec2txt::Recording::open(options.file);
    if (!recording) {
        std::fprintf(stderr, "rectool: %s: cannot be opened again\n", options.file.c_str());
        return 1;
    }
    if (rec2txt::isSameFile(recording->descriptor(), options.output.c_str())) {
        std::fprintf(stderr, "rectool: %s: the output is the recording\n", options.output.c_str());
        return 1;
    }
    const UnixMs start = summary.firstSample.value_or(0);
    const UnixMs end = summary.lastSample.value_or(0) + summary.header->msPerSample;
    const Envelope envelope = envelopeOf(*recording, start, end, summary.samplesPerChannel);
    Output page = Output::create(options.output);
    if (page.ok()) {
        page.write(htmlPage(summary, envelope));
    }
    if (!page.close()) {
        if (!page.pipeClosed()) {
            std::fprintf(stderr, "rectool: %s: cannot be written: %s\n", options.output.c_str(),
                         std::strerror(page.error()));
        }
        return 1;
    }
    return static_cast<int>(summary.finding());
}

}  // namespace rectool
