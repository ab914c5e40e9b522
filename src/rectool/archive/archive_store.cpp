/*
 * Merges new samples of a stream into the day file of their span and keeps count of what each file
 * took. merge() passes over refused files and recordings, makes the folder, takes the lock, clears
 * leftovers, reads and parses the file, merges, writes if something changed, and then adds to the
 * results. Trouble takes two ways: fail() keeps the path and errno and gives false, while refuse()
 * reports one file and merge() still returns true.
 */
#include "rectool/archive/archive_store.h"

#include <cstring>

#include "rectool/archive/day_file.h"
#include "rectool/archive/day_file_io.h"
#include "rectool/output/folders.h"
#include "rectool/output/messages.h"

namespace rectool {

ArchiveStore::ArchiveStore(ArchiveSettings settings, const std::vector<std::string>& recordings,
                           ExportReport& messages)
    : settings_(std::move(settings)),
      messages_(messages),
      guard_(OutputGuard::forRecordings(recordings)) {}

bool ArchiveStore::fail(const std::string& path, int error) {
    failedPath_ = path;
    error_ = error;
    return false;
}

// The path goes into refusedPaths_, which merge() looks at first, so a file is counted and
// reported once however many spans come for it.
void ArchiveStore::refuse(const std::string& path, const std::string& why) {
    ++refused_;
    refusedPaths_.insert(path);
    messages_.refused(joined(path, ": ", why));
}

DayFileResult& ArchiveStore::resultOf(const std::string& path, const std::string& channel) {
    // emplace leaves an existing entry alone, so a known path gives its old index and a new one
    // gets results_.size(), the place that push_back fills. The reference returned holds only
    // until the next push_back.
    const auto [at, added] = resultIndex_.emplace(path, results_.size());
    if (added) {
        results_.push_back({path, channel, {}, false});
    }
    return results_[at->second];
}

namespace {

void addCounts(MergeCounts& to, MergeCounts from) {
    to.added += from.added;
    to.present += from.present;
    to.conflicts += from.conflicts;
    to.replaced += from.replaced;
    to.spans.insert(to.spans.end(), from.spans.begin(), from.spans.end());
}

}  // namespace

std::string ArchiveStore::pathOf(const MseedStream& stream, rec2txt::UnixMs spanStart) const {
    const TraceCodes codes{stream.network, stream.station, stream.location, stream.channel};
    return joined(settings_.root, "/", settings_.layout.path(codes, spanStart));
}

bool ArchiveStore::merge(const MseedStream& stream, rec2txt::UnixMs spanStart, const NewRuns& runs,
                         std::vector<std::vector<std::uint8_t>>* packed) {
    const std::string path = pathOf(stream, spanStart);
    if (refusedPaths_.count(path) > 0) {
        return true;
    }
    // The guard's copy, which has taken nothing: day files that other runs
    // replace free inodes that later day files may take.
    if (OutputGuard probe = guard_; probe.take(path)) {
        refuse(path, "is a recording this run reads; it is left as it is");
        return true;
    }
    if (const int failed = makeFolders(folderOf(path)); failed != 0) {
        return fail(folderOf(path), failed);
    }
    // Held until merge() returns, by whichever path, so that reading, merging and renaming are one
    // step to other runs that take this lock. The lock file is made in the folder, which therefore
    // has to exist by now.
    DayFileLock lock;
    if (const int failed = lock.lock(path); failed != 0) {
        return fail(path, failed);
    }
    if (const int failed = removeLeftovers(path); failed != 0) {
        return fail(path, failed);
    }
    std::vector<std::uint8_t> bytes;
    bool exists = false;
    if (const int failed = readDayFile(path, bytes, exists); failed != 0) {
        return fail(path, failed);
    }
    std::string why;
    std::optional<DayFile> existing;
    std::optional<MergedDayFile> merged;
    std::vector<std::span<const std::uint8_t>> pieces;
    // The packed records serve only when there is no file yet; otherwise they are passed over and
    // the runs are merged sample by sample.
    if (!exists && packed != nullptr) {
        // A new day file: the records packed as the samples came.
        merged.emplace();
        merged->changed = true;
        for (const NewRun& run : runs) {
            merged->counts.added += static_cast<std::int64_t>(run.samples.size());
        }
        MseedSequence sequence;
        for (std::vector<std::uint8_t>& records : *packed) {
            sequence.renumber(records, stream.recordLength);
            pieces.emplace_back(records);
        }
    } else if (exists) {
        existing = parseDayFile(std::move(bytes), stream, why);
        if (!existing) {
            refuse(path, joined("not a day file of this channel: ", why, "; it is left as it is"));
            return true;
        }
    }
    if (!merged) {
        merged = mergeDayFile(existing ? &*existing : nullptr, runs, stream, settings_.replace,
                              settings_.threads, why);
    }
    if (!merged) {
        refuse(path, why);
        return true;
    }
    if (pieces.empty()) {
        pieces.emplace_back(merged->bytes);
    }
    // A merge that changes nothing comes back with empty bytes, so writing it would empty the day
    // file.
    if (merged->changed) {
        if (const int failed = replaceDayFile(path, pieces); failed != 0) {
            return fail(path, failed);
        }
    }

    // Reached only after a needed write went through, so the counts leave out what a failed one
    // would have added.
    DayFileResult& result = resultOf(path, stream.channel);
    result.written = result.written || merged->changed;
    if (merged->counts.added > 0 && !runs.empty()) {
        const NewRun& last = runs.back();
        // n samples end n - 1 intervals after the start: 100 samples at 10 ms from 60000 end at
        // 60990, not 61000.
        const rec2txt::UnixMs end =
            last.startMs + static_cast<std::int64_t>(last.samples.size() - 1) * stream.msPerSample;
        lastAdded_ = std::max(lastAdded_.value_or(end), end);
    }
    addCounts(result.counts, std::move(merged->counts));
    return true;
}

}  // namespace rectool
