/*
 * Turns the parsed options of an export into one run over one recording. runExport refuses options
 * that the format does not take, then opens the file, checks its header, reads the channel list
 * against it, and hands the result to the path of the format: txt to runTxtExport, csv and tsv to
 * runExportWalk, miniSEED and SAC to runFieldExport. A refusal prints its message through refuse
 * and ends with status 1. txtPaths and tablePattern print before they return nothing, so their
 * callers add no message of their own.
 */
#include "rectool/export_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rectool/channel_list.h"
#include "rectool/export_walk.h"
#include "rectool/export_window.h"
#include "rectool/field_export.h"
#include "rectool/input.h"
#include "rectool/messages.h"
#include "rectool/output_guard.h"
#include "rectool/output_names.h"
#include "rectool/table_format.h"
#include "rectool/txt_export.h"

namespace rectool {

namespace {

// Returns 1, the exit status, so that a caller can print and leave in one statement; the helpers
// that return an optional drop it and return nothing instead.
int refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return 1;
}

// The txt files' names, one per channel.
std::optional<std::vector<std::string>> txtPaths(const ExportOptions& options,
                                                 const std::vector<std::int32_t>& channels) {
    std::vector<std::string> paths;
    if (options.outputPattern) {
        // A pattern without {channel} would give several channels the same name, so it passes only
        // for a single one.
        if (channels.size() > 1 && !patternHas(*options.outputPattern, "{channel}")) {
            refuse("--output-pattern must hold {channel} for several channels of txt files");
            return std::nullopt;
        }
        for (const std::int32_t c : channels) {
            paths.push_back(expandPattern(*options.outputPattern, {c, 1, 0}));
        }
        return paths;
    }
    if (!options.output) {
        refuse("txt needs -o PATH, or --output-pattern with {channel} for several channels");
        return std::nullopt;
    }
    if (channels.size() > 1) {
        refuse("several channels of txt files need --output-pattern with {channel}");
        return std::nullopt;
    }
    paths.push_back(*options.output);
    return paths;
}

int exportTxt(const ExportOptions& options, const rec2txt::Recording& recording,
              const std::vector<std::int32_t>& channels) {
    if (options.gaps == GapMode::split) {
        return refuse("txt files are never split: they are rec2txt's files");
    }
    if (options.salvage) {
        return refuse("--salvage does not apply to txt: its files end where rec2txt's do");
    }
    const auto window = resolveTickWindow(options.start, options.end);
    if (!window) {
        return 1;
    }
    auto paths = txtPaths(options, channels);
    if (!paths) {
        return 1;
    }
    OutputGuard guard({recording.descriptor()});
    // Every name is taken before runTxtExport starts, so a clash on the last channel still leaves
    // the whole export unbegun. The loop must stay ahead of the move below, which gives the paths
    // away.
    for (const std::string& path : *paths) {
        if (const std::optional<std::string> refused = guard.take(path)) {
            return refuse(*refused);
        }
    }
    TxtExport job{channels, std::move(*paths), *window, options.heading, options.threads};
    return runTxtExport(recording, job);
}

// The pattern that names the outputs of a csv or tsv export.
std::optional<std::string> tablePattern(const ExportOptions& options, bool& perChannel) {
    perChannel = false;
    std::string pattern = options.outputPattern.value_or(options.output.value_or("-"));
    if (options.outputPattern && options.output) {
        refuse("give -o or --output-pattern, not both");
        return std::nullopt;
    }
    // Read from the pattern whichever option gave it: {channel} in the path of -o counts just as
    // it does in --output-pattern.
    perChannel = patternHas(pattern, "{channel}");
    // Split outputs need names that differ by segment. {segment} or {start} in the pattern is
    // enough; otherwise a path is turned into a pattern with {start}, and "-", which cannot name
    // several files, is refused.
    if (options.gaps == GapMode::split && !patternHas(pattern, "{segment}") &&
        !patternHas(pattern, "{start}")) {
        if (pattern == "-") {
            refuse("--gaps split writes several files: give -o PATH or --output-pattern");
            return std::nullopt;
        }
        pattern = patternFromPath(pattern, "{start}");
    }
    return pattern;
}

// What every one-pass export takes besides its format.
std::optional<ExportJob> jobOf(const ExportOptions& options) {
    const auto window = readWindowTexts(options.start, options.end);
    if (!window) {
        return std::nullopt;
    }
    // The format and the report stay null here: exportTable sets the format, and runExportWalk
    // supplies a report where there is none.
    ExportJob job;
    job.window = *window;
    job.salvage = options.salvage;
    // Unless the option decides, the progress line is on only when standard error is a terminal,
    // so that a log file gets none.
    job.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    job.threads = options.threads;
    return job;
}

int exportTable(const ExportOptions& options, const rec2txt::Recording& recording,
                const std::vector<std::int32_t>& channels) {
    auto job = jobOf(options);
    bool perChannel = false;
    // The pattern is worked out only once the window has been read, so it is empty when either
    // fails, and the one test below also covers the later uses of job.
    const auto pattern = job ? tablePattern(options, perChannel) : std::nullopt;
    if (!pattern) {
        return 1;
    }
    TableFormat format(recording.header(), options.format, options.time, options.gaps, channels,
                       perChannel, *pattern);
    // The job keeps a bare pointer to this local format, which must live until runExportWalk
    // returns.
    job->format = &format;
    job->refuseSeams = options.time == TimeColumn::none && options.gaps == GapMode::mark;
    return runExportWalk(recording, *job);
}

// The options that only some formats take, refused by the others.
std::string optionRefused(const ExportOptions& options) {
    const bool field = options.format == ExportFormat::mseed || options.format == ExportFormat::sac;
    const char* format = field ? (options.format == ExportFormat::mseed ? "mseed" : "sac")
                               : (options.format == ExportFormat::txt ? "txt" : "csv and tsv");
    std::vector<const char*> refused;
    if (field) {
        refused = {"--time", "--gaps", "--heading"};
        if (options.format == ExportFormat::mseed) {
            refused.push_back("--output-pattern");
        } else {
            refused.insert(refused.end(), {"--encoding", "--record-length", "--output"});
        }
    } else {
        refused = {"--encoding", "--record-length", "--network",
                   "--station",  "--location",      "--channel-codes"};
    }
    // The first option of the list that was given is the one named: --station with csv gives
    // "--station does not apply to csv and tsv".
    for (const char* name : refused) {
        if (options.wasGiven(name)) {
            return joined(name, " does not apply to ", format);
        }
    }
    return {};
}

// miniSEED and SAC: the codes first, then the format's own options.
int exportField(const ExportOptions& options, const rec2txt::Recording& recording,
                const std::vector<std::int32_t>& channels) {
    const auto job = jobOf(options);
    if (!job) {
        return 1;
    }
    FieldExport request;
    request.format = options.format;
    request.codes = {options.network, options.station, options.location, options.channelCodes};
    request.encoding = options.encoding;
    request.recordLength = options.recordLength;
    // optionRefused has already turned away --output-pattern for miniSEED and --output for SAC, so
    // no name the user gave is dropped here.
    request.output = options.format == ExportFormat::mseed
                         ? options.output.value_or("-")
                         : options.outputPattern.value_or(kDefaultSacPattern);
    request.threads = options.threads;
    ExportReport report;
    return runFieldExport(recording, channels, request, job->window, job->salvage, job->progress,
                          report);
}

}  // namespace

int runExport(const ExportOptions& options) {
    if (const std::string refused = optionRefused(options); !refused.empty()) {
        return refuse(refused);
    }
    auto recording = openInput(options.file);
    if (!recording) {
        return refuse(options.file + ": " + describeFailure(recording.status()));
    }
    // The header must pass before its channel count is used to read the channel list.
    const rec2txt::Status usable = rec2txt::checkHeader(recording->header());
    if (!usable.ok()) {
        return refuse(options.file + ": " + describeFailure(usable));
    }
    std::string why;
    const auto channels = parseChannelList(options.channels, recording->header().numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    switch (options.format) {
        case ExportFormat::txt:
            return exportTxt(options, *recording, *channels);
        case ExportFormat::mseed:
        case ExportFormat::sac:
            return exportField(options, *recording, *channels);
        case ExportFormat::csv:
        case ExportFormat::tsv:
            break;
    }
    return exportTable(options, *recording, *channels);
}

}  // namespace rectool
