#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rectool/archive/archive_run.h"

// `rectool archive --follow`: the recordings archived, then followed as
// the recorder appends to them and drops new ones into the folders given.
// Files are watched with inotify (or looked at every --poll seconds, for
// file systems where inotify says nothing); each complete new block is
// merged into its day files at once. A block still being written is waited
// for, and taken for damage only when its file has not grown for --settle
// seconds. Damage, without --salvage, ends the following of its recording.
// SIGINT and SIGTERM end the run between two merges, so that every day
// file is whole.

namespace rectool {

struct FollowSettings {
    std::vector<std::string> folders;  // whose new .rec files are followed too
    std::optional<double> poll;        // seconds between looks; none: inotify
    double settle = 60;                // seconds a cut block may stay cut
    bool salvage = false;
    bool progress = false;  // the time of the last sample archived, on a terminal
};

// recordings: the set's paths in timeline order; header: the set's, which
// every new recording must agree with.
[[nodiscard]] ArchiveOutcome followArchive(RecordingSet& set,
                                           const std::vector<std::int32_t>& channels,
                                           const ArchiveRequest& request, const WindowTexts& window,
                                           const FollowSettings& settings, ExportReport& messages);

}  // namespace rectool
