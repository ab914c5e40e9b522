#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/archive/day_file.h"
#include "rectool/export/mseed/mseed_records.h"

// New samples of one channel merged into its day file: each new sample
// that meets an archived one at its time (within half an interval) is
// compared with it, and only those that meet none are added; where the
// new samples overlap each other, the first in timeline order counts. The
// file is repacked from its first changed record on, in time order, into
// the canonical records of its samples: the pieces of piece_packer.h,
// packed on threads at once, so that the same samples give the same bytes
// on any number of threads.

namespace rectool {

// A run of new samples, in the order of the timeline.
struct NewRun {
    rec2txt::UnixMs startMs = 0;
    std::vector<std::int16_t> samples;
};
// Those of one day file; a deque, whose runs stay where they are as more come.
using NewRuns = std::deque<NewRun>;

// Consecutive samples that met samples of other values.
struct ConflictSpan {
    rec2txt::UnixMs first = 0;
    rec2txt::UnixMs last = 0;
    std::int64_t samples = 0;
};

struct MergeCounts {
    std::int64_t added = 0;
    std::int64_t present = 0;         // met a sample of the same value
    std::int64_t conflicts = 0;       // met one of another value
    std::int64_t replaced = 0;        // of those, archived ones that took the new value
    std::vector<ConflictSpan> spans;  // of the conflicts, in time order
};

struct MergedDayFile {
    MergeCounts counts;
    bool changed = false;             // samples were added or replaced
    std::size_t keptRecords = 0;      // records before the first changed one, kept as they were
    std::vector<std::uint8_t> bytes;  // the whole new file, when changed
};

// existing may be null, for a day file not yet there; its records are
// decoded as they are needed. With replace, an
// archived sample that a new one meets with another value takes the new
// value. Nothing, and why, when memory or libmseed failed, or when the
// records to repack hold two samples at one time with other values.
[[nodiscard]] std::optional<MergedDayFile> mergeDayFile(DayFile* existing, const NewRuns& runs,
                                                        const MseedStream& stream, bool replace,
                                                        unsigned threads, std::string& why);

}  // namespace rectool
