#include "rectool/export_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/recording.h"
#include "rectool/channel_list.h"
#include "rectool/export_window.h"
#include "rectool/input.h"
#include "rectool/messages.h"
#include "rectool/output_guard.h"
#include "rectool/output_names.h"
#include "rectool/table_export.h"
#include "rectool/txt_export.h"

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
    for (std::size_t i = 0; i < paths->size(); ++i) {
        const std::string label =
            paths->size() > 1 ? joined("channel ", std::to_string(channels[i])) : "";
        if (const std::optional<std::string> refused = guard.take((*paths)[i], label)) {
            return refuse(*refused);
        }
    }
    TxtExport job{options.file, channels,        std::move(*paths),
                  *window,      options.heading, options.threads};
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

int exportTable(const ExportOptions& options, const rec2txt::Recording& recording,
                const std::vector<std::int32_t>& channels) {
    const auto window = readWindowTexts(options.start, options.end);
    if (!window) {
        return 1;
    }
    TableExport job;
    job.recording = options.file;
    const auto pattern = tablePattern(options, job.perChannel);
    if (!pattern) {
        return 1;
    }
    job.format = options.format;
    job.time = options.time;
    job.gaps = options.gaps;
    job.channels = channels;
    job.window = *window;
    job.pattern = *pattern;
    job.salvage = options.salvage;
    job.progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    job.threads = options.threads;
    return runTableExport(recording, job);
}

}  // namespace

int runExport(const ExportOptions& options) {
    auto recording = openInput(options.file);
    if (!recording) {
        return refuse(options.file + ": " + describeFailure(recording.status()));
    }
    const rec2txt::Status usable = rec2txt::checkHeader(recording->header());
    if (!usable.ok()) {
        return refuse(options.file + ": " + describeFailure(usable));
    }
    std::string why;
    const auto channels = parseChannelList(options.channels, recording->header().numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    return options.format == ExportFormat::txt ? exportTxt(options, *recording, *channels)
                                               : exportTable(options, *recording, *channels);
}

}  // namespace rectool
