#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/model/envelope.h"
#include "rectool/model/summary.h"

// The marks of the page's plots. A plot spans kPlotUnits units across
// from the first sample to one interval after the last, one unit a column
// of its envelope. Findings that fall within one unit of each other merge
// into one mark, whose tooltip lists them, so that a recording of
// millions of gaps still draws a few thousand marks, each of them wide
// enough to see.

namespace rectool {

inline constexpr double kPlotUnits = 2000;

struct PlotSpace {
    rec2txt::UnixMs start = 0;
    rec2txt::UnixMs end = 1;
    [[nodiscard]] double xOf(rec2txt::UnixMs t) const;
};

struct Mark {
    double x0 = 0;
    double x1 = 0;
    rec2txt::UnixMs from = 0;  // the findings' extent in time
    rec2txt::UnixMs to = 0;
    std::uint64_t first = 0;  // the number of its first finding, counted from 0
    std::uint64_t count = 0;
    std::vector<std::string> lines;  // the first findings, for the tooltip

    [[nodiscard]] std::string title() const;
};

class MarkMerger {
  public:
    explicit MarkMerger(const PlotSpace& space) : space_(space) {}
    // The next finding, from `from` to `to`.
    void add(rec2txt::UnixMs from, rec2txt::UnixMs to, std::string line);
    [[nodiscard]] std::vector<Mark> take() { return std::move(marks_); }

  private:
    PlotSpace space_;
    std::uint64_t added_ = 0;
    std::vector<Mark> marks_;
};

// The findings of a recording as marks, in the order of their logs.
struct PlotMarks {
    PlotSpace space;
    std::vector<Mark> gaps;
    std::vector<Mark> overlaps;
    std::vector<Mark> damage;
    std::vector<std::vector<Mark>> alarms;    // [channel - 1]
    std::vector<std::vector<Mark>> clipHigh;  // [channel - 1]: columns with samples at 32767
    std::vector<std::vector<Mark>> clipLow;   // and at -32768
    std::vector<std::string> names;           // [channel - 1]: the channel's one name
};

// names: of each channel (station.h's channelNames).
[[nodiscard]] PlotMarks plotMarks(const Summary& summary, const Envelope& envelope,
                                  std::vector<std::string> names);

// The columns of a channel's envelope with samples at 32767 (high) or at
// -32768, as marks.
[[nodiscard]] std::vector<Mark> clipMarks(const Envelope& envelope, std::size_t channel, bool high);

// Where a damaged stretch lies: from the samples before it to the block
// after it, as far as they are known.
[[nodiscard]] std::pair<rec2txt::UnixMs, rec2txt::UnixMs> damageExtent(const Damage& damage,
                                                                       const PlotSpace& space);

// The texts of the findings, for the tooltips and the list of findings.
[[nodiscard]] std::string gapText(const SeamRecord& gap);
[[nodiscard]] std::string overlapText(const SeamRecord& overlap);
[[nodiscard]] std::string damageText(const Damage& damage);
[[nodiscard]] std::string alarmText(const AlarmRun& alarm, const std::vector<std::string>& names);

}  // namespace rectool
