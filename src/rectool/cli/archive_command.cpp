/*
 * Runs the archive command. It refuses option combinations that make no sense, then resolves the
 * window, the inputs, the recordings and the channel list in turn, returning 1 at the first that
 * fails. What results goes to followArchive or runArchive, whose outcome is printed and becomes
 * the exit status. Without REC2TXT_HAVE_MSEED the command only refuses.
 */
#include "rectool/cli/archive_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>

#include "rectool/output/output.h"
#include "rectool/timeline/channel_list.h"
#include "rectool/timeline/input_list.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/window.h"
#ifdef REC2TXT_HAVE_MSEED
#include "rectool/archive/archive_report.h"
#include "rectool/archive/archive_run.h"
#include "rectool/archive/follow.h"
#endif

namespace rectool {

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "rectool: %s\n", why.c_str());
    return 1;
}

#ifdef REC2TXT_HAVE_MSEED
ArchiveRequest requestOf(const ArchiveOptions& options) {
    ArchiveRequest request;
    request.root = options.root;
    request.layout = options.layout.value_or(kSdsLayout);
    request.replace = options.replace;
    request.station = options.station;
    request.encoding = options.encoding;
    request.recordLength = options.recordLength;
    request.threads = options.threads;
    return request;
}

// The folders among the operands, whose new recordings are followed too.
FollowSettings followSettingsOf(const ArchiveOptions& options, bool progress) {
    FollowSettings settings;
    for (const std::string& operand : options.files) {
        struct stat status {};
        // An operand that stat fails on, or that is no directory, is passed over here without an
        // error.
        if (::stat(operand.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            settings.folders.push_back(operand);
        }
    }
    settings.poll = options.poll;
    settings.settle = options.settle;
    settings.salvage = options.salvage;
    // Following shows progress only on a terminal, even when --progress was given.
    settings.progress = progress && isatty(STDERR_FILENO) == 1;
    return settings;
}

int printReport(const ArchiveOptions& options, const ArchiveOutcome& outcome) {
    Output out(STDOUT_FILENO);
    if (options.json) {
        writeArchiveJson(out, outcome);
    } else {
        writeArchiveText(out, outcome);
    }
    // A report that could not be written in full outranks the outcome's own status.
    if (!out.close()) {
        return 1;
    }
    return outcome.status;
}
#endif

}  // namespace

int runArchiveCommand(const ArchiveOptions& options) {
#ifndef REC2TXT_HAVE_MSEED
    static_cast<void>(options);
    return refuse("archive: this build of rectool lacks miniSEED (libmseed-dev)");
#else
    // Looks at the operands as typed, so it has to come before expandInputs.
    if (options.follow && std::any_of(options.files.begin(), options.files.end(),
                                      [](const std::string& f) { return f == "-" || f == "@-"; })) {
        return refuse("--follow follows files: - and @- cannot be followed");
    }
    // settle has no unset state; only a value other than its default of 60 shows that it was
    // given.
    if (!options.follow && (options.poll || options.settle != 60)) {
        return refuse("--poll and --settle apply only with --follow");
    }
    const auto window = readWindowTexts(options.start, options.end);
    if (!window) {
        return 1;
    }
    const auto inputs = expandInputs(options.files);
    if (!inputs) {
        return 1;
    }
    auto set = openRecordingSet(*inputs, options.salvage);
    if (!set) {
        return 1;
    }
    if (set->members.empty()) {
        return refuse("no recording is left to archive");
    }
    std::string why;
    // The valid channel numbers depend on the header, so the set must be open by now.
    const auto channels = parseChannelList(options.channels, set->header.numChannels, why);
    if (!channels) {
        return refuse("--channels " + options.channels + ": " + why);
    }
    const bool progress = options.progress.value_or(isatty(STDERR_FILENO) == 1);
    ExportReport messages;
    const ArchiveOutcome outcome =
        options.follow ? followArchive(*set, *channels, requestOf(options), *window,
                                       followSettingsOf(options, progress), messages)
                       : runArchive(*set, *channels, requestOf(options), *window, options.salvage,
                                    progress, messages);
    // A failure without results ends without a report; one that has results is still reported.
    if (outcome.status == 1 && outcome.results.empty()) {
        return 1;
    }
    const int printed = printReport(options, outcome);
    // Left-out recordings turn a 0 into 2, but a status that is already nonzero stays as it is.
    return set->leftOut > 0 && printed == 0 ? 2 : printed;
#endif
}

}  // namespace rectool
