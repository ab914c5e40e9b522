#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/model/full_scale_runs.h"
#include "rectool/model/page_collector.h"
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

// Findings as marks. In the order they come, each merges with the mark
// before it where they lie within a unit of the plot: those marks the
// list of findings links to by number. For the script's marks at every
// zoom, each finding is a mark of its own, in the order of their times,
// as long as there are no more than kMostExactMarks; past that, and for
// the status band of the plots, they merge by where they start into at
// most so many marks, whatever their order. A finding outside the space
// is counted, and makes no mark.
class MarkMerger {
  public:
    enum class Mode : std::uint8_t { inOrder, each, byStart };
    explicit MarkMerger(const PlotSpace& space, Mode mode = Mode::inOrder, std::size_t buckets = 0);
    // The next finding, from `from` to `to`.
    void add(rec2txt::UnixMs from, rec2txt::UnixMs to, std::string line);
    [[nodiscard]] std::vector<Mark> take();

  private:
    void merge(Mark& mark, double x0, double x1, rec2txt::UnixMs from, rec2txt::UnixMs to,
               std::string line) const;

    PlotSpace space_;
    Mode mode_;
    std::uint64_t added_ = 0;
    std::vector<Mark> marks_;  // byStart: one a bucket, count 0 while empty
};

// How near findings merge into one mark: within a unit of the plot, for
// the marks it comes with; for the script's marks at every zoom, not at
// all unless there are more than kMostExactMarks of a kind.
enum class MarkDetail : std::uint8_t { overview, exact };
inline constexpr std::size_t kMostExactMarks = 5000;
[[nodiscard]] MarkMerger markMerger(MarkDetail detail, const PlotSpace& space,
                                    std::size_t findings);

// The states of the status band, in the order drawn: clear under the bits.
inline constexpr rec2txt::StatusState kBandStates[] = {
    rec2txt::StatusState::clear, rec2txt::StatusState::bit0, rec2txt::StatusState::bit1};

// The findings of a recording as marks, in the order of their logs.
struct PlotMarks {
    PlotSpace space;
    std::vector<Mark> gaps;
    std::vector<Mark> overlaps;
    std::vector<Mark> damage;
    std::vector<std::vector<Mark>> alarms;    // [channel - 1]
    std::vector<std::vector<Mark>> clipHigh;  // [channel - 1]: runs of samples at 32767
    std::vector<std::vector<Mark>> clipLow;   // and at -32768
    std::array<std::vector<Mark>, 3> status;  // of each of kBandStates
    std::vector<std::string> names;           // [channel - 1]: the channel's one name
};

// The plots' space: from their first sample to one interval after the last.
[[nodiscard]] PlotSpace plotSpace(const PagePlots& plots);

// Over numChannels channels; those the page draws have runs at full scale.
// names: of each channel (station.h's channelNames).
[[nodiscard]] PlotMarks plotMarks(const Summary& summary, const PagePlots& plots,
                                  std::vector<std::string> names,
                                  MarkDetail detail = MarkDetail::overview);

// The runs at full scale of the channels drawn, as marks within reach;
// the alarms of the others are left out.
void addClipMarks(const PagePlots& plots, std::int32_t numChannels, PlotMarks& marks,
                  MarkDetail detail);

// The status runs of each state as marks within reach; text(run) for each.
template <typename Runs, typename Text>
std::array<std::vector<Mark>, 3> statusMarks(const Runs& runs, const PlotSpace& space, Text text,
                                             MarkDetail detail) {
    std::array<std::vector<Mark>, 3> marks;
    for (std::size_t s = 0; s < marks.size(); ++s) {
        // No finding links to one of them: the band's marks may merge by start.
        MarkMerger merger =
            detail == MarkDetail::overview
                ? MarkMerger(space, MarkMerger::Mode::byStart, static_cast<std::size_t>(kPlotUnits))
                : markMerger(detail, space, runs.size());
        runs.forEach([&](const rec2txt::StatusRun& run) {
            if (run.state == kBandStates[s]) {
                merger.add(run.start, run.end, text(run));
            }
        });
        marks[s] = merger.take();
    }
    return marks;
}

// Where a damaged stretch lies: from the samples before it to the block
// after it, as far as they are known.
[[nodiscard]] std::pair<rec2txt::UnixMs, rec2txt::UnixMs> damageExtent(const Damage& damage,
                                                                       const PlotSpace& space);

// The texts of the findings, for the tooltips and the list of findings.
[[nodiscard]] std::string gapText(const SeamRecord& gap);
[[nodiscard]] std::string overlapText(const SeamRecord& overlap);
[[nodiscard]] std::string damageText(const Damage& damage);
[[nodiscard]] std::string alarmText(const AlarmRun& alarm, const std::vector<std::string>& names);
[[nodiscard]] std::string statusText(const StatusRun& run);
// "3 samples at full scale (32767), from 2026-12-01T10:00:00.000Z to ...010Z".
[[nodiscard]] std::string fullScaleText(const FullScaleRun& run);

}  // namespace rectool
