/*
 * Turns the logs of findings into marks for the plots, and words each finding for tooltips. A
 * PlotSpace maps time to plot units, a MarkMerger takes one kind of finding at a time through add
 * and hands over its marks through take, and plotMarks runs one merger for each kind and channel.
 * The detail asked for decides whether near findings merge, stay apart or fall into buckets.
 */
#include "rectool/page/marks.h"

#include <algorithm>
#include <utility>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"
#include "rectool/timeline/timeline_walk.h"

namespace rectool {

namespace {

using rec2txt::isoTime;
using rec2txt::UnixMs;

std::string blocksText(const BlockRun& run) {
    if (run.firstBlock == run.lastBlock) {
        return "block " + std::to_string(run.firstBlock);
    }
    return "blocks " + std::to_string(run.firstBlock) + "-" + std::to_string(run.lastBlock);
}

}  // namespace

// Times outside the space land on its edges. In a span of 20,000 ms, 5,000 ms after the start is
// at 500. The end must lie after the start, which plotSpace sees to, or this divides by zero.
double PlotSpace::xOf(UnixMs t) const {
    const double span = static_cast<double>(end - start);
    return kPlotUnits * static_cast<double>(std::clamp(t, start, end) - start) / span;
}

std::string Mark::title() const {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    // Count goes on rising after the lines are full: 15 findings with 12 lines kept end in "and 3
    // more".
    if (count > lines.size()) {
        text += "\nand " + std::to_string(count - lines.size()) + " more";
    }
    return text;
}

MarkMerger::MarkMerger(const PlotSpace& space, Mode mode, std::size_t buckets)
    : space_(space), mode_(mode) {
    // At least one bucket, so that size() - 1 in add cannot wrap around. The other modes start
    // empty and ignore buckets.
    if (mode_ == Mode::byStart) {
        marks_.resize(std::max<std::size_t>(buckets, 1));
    }
}

void MarkMerger::merge(Mark& mark, double x0, double x1, UnixMs from, UnixMs to,
                       std::string line) const {
    // The script's marks name their first finding and count the rest.
    const std::size_t lines = mode_ == Mode::inOrder ? 12 : 1;
    // The first finding sets the extent outright; taking the minimum with a fresh mark's zeros
    // would leave x0 and from stuck at 0.
    if (mark.count == 0) {
        mark.x0 = x0;
        mark.x1 = x1;
        mark.from = from;
        mark.to = to;
    }
    mark.x0 = std::min(mark.x0, x0);
    mark.x1 = std::max(mark.x1, x1);
    mark.from = std::min(mark.from, from);
    mark.to = std::max(mark.to, to);
    ++mark.count;
    if (mark.lines.size() < lines) {
        mark.lines.push_back(std::move(line));
    }
}

void MarkMerger::add(UnixMs from, UnixMs to, std::string line) {
    // Numbered before the test for being outside, so that a mark's first is the finding's place in
    // its whole log, not among those drawn.
    const std::uint64_t number = added_++;
    if (std::max(from, to) < space_.start || std::min(from, to) > space_.end) {
        return;
    }
    // The ends may come in either order, and everything below relies on low not being after high.
    const UnixMs low = std::min(from, to);
    const UnixMs high = std::max(from, to);
    const double x0 = space_.xOf(low);
    const double x1 = space_.xOf(high);
    if (mode_ == Mode::byStart) {
        // With 5000 buckets, x0 = 1000 goes to bucket 2500. At the right edge, x0 = 2000 would
        // give 5000, one past the last, so it is held to 4999.
        const auto bucket = std::min(
            marks_.size() - 1,
            static_cast<std::size_t>(x0 / kPlotUnits * static_cast<double>(marks_.size())));
        merge(marks_[bucket], x0, x1, low, high, std::move(line));
        return;
    }
    if (mode_ == Mode::inOrder && !marks_.empty()) {
        Mark& last = marks_.back();
        // Only the latest mark is tried. The second half of the test matters when a finding lies
        // earlier than that mark: next to a mark from 10 to 12, one starting at 13 merges, and one
        // ending at 8 does not.
        if (x0 <= last.x1 + 1 && x1 >= last.x0 - 1) {
            merge(last, x0, x1, low, high, std::move(line));
            return;
        }
    }
    Mark mark;
    mark.first = number;
    merge(mark, x0, x1, low, high, std::move(line));
    marks_.push_back(std::move(mark));
}

// Moves the marks out, so it is called once, after the last add. Buckets are already in order of
// start and only lose their empty ones; Mode::each is sorted by time, with equal starts kept in
// log order; Mode::inOrder stays as it came, so that first keeps rising.
std::vector<Mark> MarkMerger::take() {
    std::vector<Mark> marks = std::move(marks_);
    if (mode_ == Mode::byStart) {
        std::erase_if(marks, [](const Mark& m) { return m.count == 0; });
    } else if (mode_ == Mode::each) {
        std::stable_sort(marks.begin(), marks.end(),
                         [](const Mark& a, const Mark& b) { return a.from < b.from; });
    }
    return marks;
}

MarkMerger markMerger(MarkDetail detail, const PlotSpace& space, std::size_t findings) {
    if (detail == MarkDetail::overview) {
        return MarkMerger(space);
    }
    // 5000 findings still get a mark each; 5001 share at most 5000 buckets.
    return findings <= kMostExactMarks
               ? MarkMerger(space, MarkMerger::Mode::each)
               : MarkMerger(space, MarkMerger::Mode::byStart, kMostExactMarks);
}

std::pair<UnixMs, UnixMs> damageExtent(const Damage& damage, const PlotSpace& space) {
    // An unknown side reaches to the edge of the plot, so damage before the first samples or after
    // the last still gets a mark.
    return {damage.before.value_or(space.start), damage.after.value_or(space.end)};
}

std::string gapText(const SeamRecord& gap) {
    return "gap of " + std::to_string(gap.durationMs) + " ms (" + std::to_string(gap.samples) +
           " samples) between blocks " + std::to_string(gap.afterBlock) + " and " +
           std::to_string(gap.beforeBlock) + ", from " + isoTime(gap.start);
}

std::string overlapText(const SeamRecord& overlap) {
    return "overlap of " + std::to_string(overlap.durationMs) + " ms (" +
           std::to_string(overlap.samples) + " samples) between blocks " +
           std::to_string(overlap.afterBlock) + " and " + std::to_string(overlap.beforeBlock) +
           ", from " + isoTime(overlap.start);
}

std::string damageText(const Damage& damage) {
    std::string text = "damaged block " + std::to_string(damage.block) + " at offset " +
                       std::to_string(damage.offset) + ": " + describeFailure(damage.reason);
    // A known place of resumption is told first, even if cut is set too.
    if (damage.resumedAt) {
        text += "; " + passedOverText(damage);
    } else if (damage.cut) {
        text += "; the file ends inside it";
    } else {
        text += "; no block after it";
    }
    return text;
}

std::string alarmText(const AlarmRun& alarm, const std::vector<std::string>& names) {
    return "alarm on " + nameIn(names, alarm.channel) + ", " + blocksText(alarm) + ", from " +
           isoTime(alarm.start) + " to " + isoTime(alarm.end);
}

std::string statusText(const StatusRun& run) {
    return std::string("status ") + rec2txt::statusStateName(run.state) + ", " + blocksText(run) +
           ", from " + isoTime(run.start) + " to " + isoTime(run.end);
}

std::string fullScaleText(const FullScaleRun& run) {
    return std::to_string(run.samples) + (run.samples == 1 ? " sample" : " samples") +
           " at full scale (" + (run.high ? "32767" : "-32768") + "), from " + isoTime(run.start) +
           " to " + isoTime(run.end);
}

PlotSpace plotSpace(const PagePlots& plots) {
    // Keeps the span at 1 ms or more, also for a page without samples, since xOf divides by it.
    return {plots.start, std::max(plots.end, plots.start + 1)};
}

// Call it once marks.space and marks.alarms are filled: it places the runs in that space and
// empties the alarm lists of channels not drawn. The lists stay in place, so that channel - 1
// still finds the right one.
void addClipMarks(const PagePlots& plots, std::int32_t numChannels, PlotMarks& marks,
                  MarkDetail detail) {
    const auto channels = static_cast<std::size_t>(std::max(numChannels, 0));
    // Only the channels drawn have marks to link to.
    for (std::size_t c = 0; c < marks.alarms.size(); ++c) {
        const bool drawn = std::any_of(
            plots.channels.begin(), plots.channels.end(),
            [&](const ChannelPlot& p) { return static_cast<std::size_t>(p.channel - 1) == c; });
        if (!drawn) {
            marks.alarms[c].clear();
        }
    }
    marks.clipHigh.assign(channels, {});
    marks.clipLow.assign(channels, {});
    for (const ChannelPlot& plot : plots.channels) {
        const auto c = static_cast<std::size_t>(plot.channel - 1);
        // A channel number of 0 wraps to a huge index and is skipped here as well. A skipped
        // channel keeps its empty lists.
        if (c >= channels || plot.fullScale == nullptr) {
            continue;
        }
        for (const bool high : {true, false}) {
            const RecordLog<FullScaleRun>& runs = high ? plot.fullScale->high : plot.fullScale->low;
            // High and low runs are counted apart, so one may keep exact marks while the other
            // falls into buckets.
            MarkMerger merger = markMerger(detail, marks.space, runs.size());
            runs.forEach([&](const FullScaleRun& run) {
                merger.add(run.start, run.end, fullScaleText(run));
            });
            (high ? marks.clipHigh : marks.clipLow)[c] = merger.take();
        }
    }
}

PlotMarks plotMarks(const Summary& summary, const PagePlots& plots, std::vector<std::string> names,
                    MarkDetail detail) {
    const PlotSpace space = plotSpace(plots);
    PlotMarks marks;
    marks.space = space;
    marks.names = std::move(names);
    MarkMerger gaps = markMerger(detail, space, summary.gaps.size());
    summary.gaps.forEach([&](const SeamRecord& gap) {
        gaps.add(gap.start, gap.start + gap.durationMs, gapText(gap));
    });
    marks.gaps = gaps.take();
    MarkMerger overlaps = markMerger(detail, space, summary.overlaps.size());
    summary.overlaps.forEach([&](const SeamRecord& overlap) {
        overlaps.add(overlap.start, overlap.start + overlap.durationMs, overlapText(overlap));
    });
    marks.overlaps = overlaps.take();
    MarkMerger damage = markMerger(detail, space, summary.damage.size());
    summary.damage.forEach([&](const Damage& d) {
        const auto [from, to] = damageExtent(d, space);
        damage.add(from, to, damageText(d));
    });
    marks.damage = damage.take();
    const auto channels = static_cast<std::size_t>(summary.header->numChannels);
    std::vector<MarkMerger> alarms;
    for (std::size_t c = 0; c < channels; ++c) {
        // One merger a channel, since alarms come mixed in one pass and must merge only with those
        // of their own channel. summary.alarms needs an entry for each channel of the header.
        alarms.push_back(markMerger(detail, space, summary.alarms[c].size()));
    }
    summary.forEachAlarm([&](const AlarmRun& alarm) {
        const auto c = static_cast<std::size_t>(alarm.channel - 1);
        if (c < channels) {
            alarms[c].add(alarm.start, alarm.end, alarmText(alarm, marks.names));
        }
    });
    for (std::size_t c = 0; c < channels; ++c) {
        marks.alarms.push_back(alarms[c].take());
    }
    // Only now, as it drops alarm lists that the loop above has just filled.
    addClipMarks(plots, summary.header->numChannels, marks, detail);
    marks.status = statusMarks(summary.statusRuns, space, statusText, detail);
    return marks;
}

}  // namespace rectool
