/*
 * Reports on the listed recordings one after another, as text or as one JSON document, and returns
 * the worst status among them. Each recording is summarized, written and flushed before the next
 * is opened, so a failed write ends the run early with 1.
 */
#include "rectool/info_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "rectool/json_report.h"
#include "rectool/output.h"
#include "rectool/output_guard.h"
#include "rectool/summary.h"
#include "rectool/text_report.h"

namespace rectool {

namespace {

// The finding's number becomes the exit status unchanged, so renumbering the findings changes what
// the program returns.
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
    // Standard output is checked against every recording before anything
    // is written to it.
    if (const std::optional<std::string> input = inputThatIsStandardOutput(options.files)) {
        return refuseOutputIsRecording("standard output", *input);
    }
    Output out(STDOUT_FILENO);
    SummaryOptions summaryOptions;
    summaryOptions.withSamples = !options.noSamples;
    summaryOptions.keepBlocks = options.blocks;
    summaryOptions.threads = options.threads;
    JsonWriter json(out);
    if (options.json) {
        beginJsonDocument(json);
    }
    int status = 0;
    bool first = true;
    for (const std::string& path : options.files) {
        const Summary summary = summarize(path, summaryOptions);
        const int own = statusOf(summary);
        status = worstStatus(status, own);
        const std::string problem = unreadableMessage(summary);
        // Goes to standard error, apart from the report, and the run carries on: an unreadable
        // recording still gets its entry.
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
        // Flushing here brings a write failure to light before time is spent on the next
        // recording.
        out.flush();
        if (!out.ok()) {
            return reportWriteFailure(out);
        }
    }
    if (options.json) {
        endJsonDocument(json);
        out.write("\n");
    }
    // Closing can fail as well, and that failure takes the place of the recordings' status.
    if (!out.close()) {
        return reportWriteFailure(out);
    }
    return status;
}

}  // namespace rectool
