#include "rectool/info_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/json_report.h"
#include "rectool/output.h"
#include "rectool/summary.h"
#include "rectool/text_report.h"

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

}  // namespace

int runInfo(const InfoOptions& options) {
    Output out(STDOUT_FILENO);
    SummaryOptions summaryOptions;
    summaryOptions.withSamples = !options.noSamples;
    summaryOptions.keepBlocks = options.blocks;
    summaryOptions.threads = options.threads;
    int status = 0;
    std::vector<nlohmann::ordered_json> recordings;
    bool first = true;
    for (const std::string& path : options.files) {
        const Summary summary = summarize(path, summaryOptions);
        const int own = statusOf(summary);
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        if (!problem.empty()) {
            std::fprintf(stderr, "rectool: %s\n", problem.c_str());
        }
        if (options.json) {
            recordings.push_back(jsonRecording(summary, own, {options.blocks}));
            continue;
        }
        if (!first) {
            out.write("\n");
        }
        first = false;
        out.write(textReport(summary, {options.blocks}));
        out.flush();
        if (!out.ok()) {
            return reportWriteFailure(out);
        }
    }
    if (options.json) {
        // A path need not be UTF-8; its bytes that are not become U+FFFD.
        out.write(jsonDocument(std::move(recordings))
                      .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        out.write("\n");
    }
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return status;
}

}  // namespace rectool
