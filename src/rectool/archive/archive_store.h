#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "rectool/archive/day_merge.h"
#include "rectool/archive/layout.h"
#include "rectool/export/mseed/mseed_records.h"
#include "rectool/export/report.h"
#include "rectool/output/output_guard.h"

// The archive under one root: new samples merged into the day file of
// their channel and span, one day file at a time under its lock, each
// change written beside the file and renamed over it. It keeps what each
// day file took, for the report.

namespace rectool {

struct DayFileResult {
    std::string path;  // the root joined with the layout's path
    std::string channel;
    MergeCounts counts;
    bool written = false;  // the file was changed
};

struct ArchiveSettings {
    std::string root;
    ArchiveLayout layout;
    bool replace = false;
    unsigned threads = 1;  // that pack a day file's records
};

class ArchiveStore {
  public:
    // recordings: the paths the run reads, which no day file may be.
    ArchiveStore(ArchiveSettings settings, const std::vector<std::string>& recordings,
                 ExportReport& messages);

    // Merges the runs, all in the span from spanStart, into their day file.
    // packed: the records of the runs as packed while they came, which
    // are the file when there is none yet. False when the file could not
    // be read, locked or written: the run ends, with failedPath() and
    // error(). A day file that is no miniSEED of the stream, or is a
    // recording, is refused and left as it is.
    bool merge(const MseedStream& stream, rec2txt::UnixMs spanStart, const NewRuns& runs,
               std::vector<std::vector<std::uint8_t>>* packed = nullptr);
    // The day file of the stream that holds the span from spanStart.
    [[nodiscard]] std::string pathOf(const MseedStream& stream, rec2txt::UnixMs spanStart) const;

    [[nodiscard]] const ArchiveLayout& layout() const { return settings_.layout; }
    [[nodiscard]] const std::string& root() const { return settings_.root; }
    [[nodiscard]] bool replaces() const { return settings_.replace; }
    [[nodiscard]] const std::vector<DayFileResult>& results() const { return results_; }
    [[nodiscard]] std::size_t refusedFiles() const { return refused_; }
    [[nodiscard]] const std::string& failedPath() const { return failedPath_; }
    [[nodiscard]] int error() const { return error_; }
    // The instant of the last sample added, for a progress line.
    [[nodiscard]] std::optional<rec2txt::UnixMs> lastAdded() const { return lastAdded_; }

  private:
    bool fail(const std::string& path, int error);
    void refuse(const std::string& path, const std::string& why);
    DayFileResult& resultOf(const std::string& path, const std::string& channel);

    ArchiveSettings settings_;
    ExportReport& messages_;
    OutputGuard guard_;                   // of the recordings, which takes no day file
    std::set<std::string> guarded_;       // the day files the guard took
    std::set<std::string> refusedPaths_;  // refused once, and left alone after
    std::vector<DayFileResult> results_;  // in the order first met
    std::map<std::string, std::size_t> resultIndex_;
    std::size_t refused_ = 0;
    std::string failedPath_;
    int error_ = 0;
    std::optional<rec2txt::UnixMs> lastAdded_;
};

}  // namespace rectool
