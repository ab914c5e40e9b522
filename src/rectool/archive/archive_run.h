#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rectool/archive/archive_store.h"
#include "rectool/archive/layout.h"
#include "rectool/export/options.h"
#include "rectool/export/report.h"
#include "rectool/station/station.h"
#include "rectool/timeline/window.h"

// `rectool archive ROOT RECORDING...`, and the Python module's archive():
// the plan checked before anything is written (the layout, the station
// matched with the recordings, the paths its codes make, the record
// length, the root), then one walk over the recordings as one timeline,
// whose samples go into the archive's day files.

namespace rectool {

struct ArchiveRequest {
    std::string root;
    std::string layout = kSdsLayout;
    bool replace = false;
    StationOptions station;  // the codes options, and the station file they stand over
    RecordEncoding encoding = RecordEncoding::steim2;
    std::int64_t recordLength = 4096;
    unsigned threads = 0;  // 0: one per CPU
};

struct ArchiveOutcome {
    std::vector<DayFileResult> results;  // in the order the day files were met
    bool replace = false;
    int status = 0;  // 0; 1 after a refusal or failure; 2 after conflicts or damage
};

struct RecordingSet;

// What the checks of a request give: the store's settings and one stream a
// channel, of the station's codes; nothing after a refusal, before
// anything is written. Matching a station file whose epochs end reads the
// recordings' info blocks to find their last sample.
struct ArchivePlan {
    ArchiveSettings settings;
    std::vector<MseedStream> streams;
};
[[nodiscard]] std::optional<ArchivePlan> planArchive(RecordingSet& set,
                                                     const std::vector<std::int32_t>& channels,
                                                     const ArchiveRequest& request,
                                                     ExportReport& messages);

// Every recording the set was made of, those left out too: no day file may be one.
[[nodiscard]] std::vector<std::string> namedRecordings(const RecordingSet& set);

// What a run whose walk ended with `walked` (0, 1 or 2) did: the store's
// day files, and the status, 1 too after a day file refused or not
// written, 2 too when a conflict kept archived values.
[[nodiscard]] ArchiveOutcome outcomeOf(const ArchiveStore& store, int walked);

// The channels (counted from 1) of the samples in the window.
[[nodiscard]] ArchiveOutcome runArchive(RecordingSet& set,
                                        const std::vector<std::int32_t>& channels,
                                        const ArchiveRequest& request, const WindowTexts& window,
                                        bool salvage, bool progress, ExportReport& messages);

}  // namespace rectool
