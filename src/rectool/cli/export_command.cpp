#include "rectool/cli/export_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rectool/export/output_names.h"
#include "rectool/export/run/field_export.h"
#include "rectool/export/table/table_format.h"
#include "rectool/export/txt/txt_export.h"
#include "rectool/export/walk.h"
#include "rectool/output/messages.h"
#include "rectool/output/output_guard.h"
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

// The txt files' names, one per channel.
std::optional<std::vector<std::string>> txtPaths(const ExportOptions& options,
                                                 const std::vector<std::int32_t>& channels) {
    std::vector<std::string> paths;
    if (options.outputPattern) {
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

int exportTxt(const ExportOptions& options, const std::string& path,
              const rec2txt::Recording& recording, const std::vector<std::int32_t>& channels) {
    if (options.gaps != GapMode::mark) {
        return refuse("txt files are never split or filled: they are rec2txt's files");
    }
    if (options.salvage) {
        return refuse("--salvage does not apply to txt: its files end where rec2txt's do");
    }
    if (!recording.seekable()) {
        return refuse("--format txt reads the recording twice, as rec2txt does; give a file");
    }
    const auto texts = readWindowTexts(options.start, options.end);
    const auto first = texts ? toolkit::firstFullTime(recording)
                             : rec2txt::Result<std::optional<rec2txt::UnixMs>>(std::nullopt);
    if (!first) {
        return refuse(path + ": " + describeFailure(first.status()));
    }
    const auto window = texts ? resolveTickWindow(*texts, *first) : std::nullopt;
    if (!window) {
        return 1;
    }
    auto paths = txtPaths(options, channels);
    if (!paths) {
        return 1;
    }
    OutputGuard guard({recording.descriptor()});
    for (std::size_t i = 0; i < paths->size(); ++i) {
        const std::string label =
            paths->size() > 1 ? joined("channel ", std::to_string(channels[i])) : "";
        if (const std::optional<std::string> refused = guard.take((*paths)[i], label)) {
            return refuse(*refused);
        }
    }
    TxtExport job{path, channels, std::move(*paths), *window, options.heading, options.threads};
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
    perChannel = patternHas(pattern, "{channel}");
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
    ExportJob job;
    job.window = *window;
    job.salvage = options.salvage;
    job.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    job.threads = options.threads;
    return job;
}

int exportTable(const ExportOptions& options, RecordingSet& set,
                const std::vector<std::int32_t>& channels) {
    auto job = jobOf(options);
    bool perChannel = false;
    const auto pattern = job ? tablePattern(options, perChannel) : std::nullopt;
    if (!pattern) {
        return 1;
    }
    TableFormat format(set.header, options.format, options.time, options.gaps, channels, perChannel,
                       *pattern, options.fillValue);
    job->format = &format;
    job->refuseSeams = options.time == TimeColumn::none && options.gaps == GapMode::mark;
    return runExportWalk(set, *job);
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
    if (options.format != ExportFormat::csv && options.format != ExportFormat::tsv &&
        options.gaps == GapMode::fill) {
        return joined("--gaps fill does not apply to ", format, ": only csv and tsv fill gaps");
    }
    if (options.gaps != GapMode::fill && options.wasGiven("--fill-value")) {
        return "--fill-value applies only with --gaps fill";
    }
    for (const char* name : refused) {
        if (options.wasGiven(name)) {
            return joined(name, " does not apply to ", format);
        }
    }
    return {};
}

// miniSEED and SAC: the codes first, then the format's own options.
int exportField(const ExportOptions& options, RecordingSet& set,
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
    request.output = options.format == ExportFormat::mseed
                         ? options.output.value_or("-")
                         : options.outputPattern.value_or(kDefaultSacPattern);
    request.threads = options.threads;
    ExportReport report;
    return runFieldExport(set, channels, request, job->window, job->salvage, job->progress, report);
}

// txt is the converter's file of one recording, read twice.
int exportOneTxt(const ExportOptions& options, const std::string& path) {
    auto recording = openInput(path);
    if (!recording) {
        return refuse(path + ": " + describeFailure(recording.status()));
    }
    const rec2txt::Status usable = rec2txt::checkHeader(recording->header());
    if (!usable.ok()) {
        return refuse(path + ": " + describeFailure(usable));
    }
    std::string why;
    const auto channels = parseChannelList(options.channels, recording->header().numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    return exportTxt(options, path, *recording, *channels);
}

}  // namespace

int runExport(const ExportOptions& options) {
    if (const std::string refused = optionRefused(options); !refused.empty()) {
        return refuse(refused);
    }
    const auto inputs = expandInputs(options.files);
    if (!inputs) {
        return 1;
    }
    if (options.format == ExportFormat::txt) {
        if (inputs->size() != 1) {
            return refuse("--format txt takes one recording, as rec2txt does");
        }
        return exportOneTxt(options, inputs->front());
    }
    auto set = openRecordingSet(*inputs, options.salvage);
    if (!set) {
        return 1;
    }
    if (set->members.empty()) {
        return refuse("no recording is left to export");
    }
    std::string why;
    const auto channels = parseChannelList(options.channels, set->header.numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    if (options.format == ExportFormat::mseed || options.format == ExportFormat::sac) {
        return exportField(options, *set, *channels);
    }
    return exportTable(options, *set, *channels);
}

}  // namespace rectool
