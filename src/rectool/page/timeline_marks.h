#pragma once

#include <string>
#include <utility>

#include "rectool/model/coverage.h"
#include "rectool/model/page_collector.h"
#include "rectool/model/timeline_collector.h"
#include "rectool/page/marks.h"

// The marks of the plots on the page of a timeline of several recordings,
// and the texts of its findings, each naming the recordings it lies in.

namespace rectool {

// The gaps, overlaps and damage over all the recordings, those between
// two of them too; the alarms of each channel; its runs at full scale;
// the status runs; names: of each channel (station.h's channelNames).
[[nodiscard]] PlotMarks timelineMarks(const Coverage& coverage, const TimelineTracks& tracks,
                                      const PagePlots& plots, std::vector<std::string> names,
                                      MarkDetail detail = MarkDetail::overview);

// Where a damaged stretch lies: from the samples before it to the block
// after it, or where nothing of its recording follows, to the first sample
// of the next recording that has any.
[[nodiscard]] std::pair<UnixMs, UnixMs> damageExtent(const Coverage& coverage,
                                                     const FileDamage& damage,
                                                     const PlotSpace& space);

// "gap of 3000 ms (30 samples) between b.rec block 2 and c.rec block 1,
// from 2025-12-01T10:00:04.000Z"; within one recording "in a.rec between
// blocks 2 and 3".
[[nodiscard]] std::string seamText(const Coverage& coverage, const CoverageSeam& seam);
[[nodiscard]] std::string damageText(const Coverage& coverage, const FileDamage& damage);
// Runs whose block numbers carry their recordings (TimelineTracks).
[[nodiscard]] std::string alarmText(const Coverage& coverage, const AlarmRun& alarm,
                                    const std::vector<std::string>& names);
[[nodiscard]] std::string statusText(const Coverage& coverage, const StatusRun& run);
// "a.rec: 2025-12-01T10:00:00.000Z to 2025-12-01T10:00:02.000Z, 20 samples"
[[nodiscard]] std::string pieceText(const Coverage& coverage, const Stretch& piece);
// "2025-12-01T10:00:00.000Z to 2025-12-01T10:00:04.000Z, 40 samples, a.rec to b.rec"
[[nodiscard]] std::string stretchText(const Coverage& coverage, const Stretch& stretch);

}  // namespace rectool
