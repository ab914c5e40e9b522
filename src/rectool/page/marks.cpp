#include "rectool/page/marks.h"

#include <algorithm>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"
#include "rectool/timeline/timeline_walk.h"

namespace rectool {

namespace {

using rec2txt::isoTime;
using rec2txt::UnixMs;

// Findings a tooltip names before it only counts the rest.
constexpr std::size_t kLinesPerMark = 12;

std::string blocksText(const BlockRun& run) {
    if (run.firstBlock == run.lastBlock) {
        return "block " + std::to_string(run.firstBlock);
    }
    return "blocks " + std::to_string(run.firstBlock) + "-" + std::to_string(run.lastBlock);
}

// Marks over the runs of columns in which `hit` holds.
std::vector<Mark> columnMarks(const Envelope& envelope, const std::vector<Column>& columns,
                              bool (*hit)(const Column&), const char* what) {
    std::vector<Mark> marks;
    const PlotSpace space{envelope.start, envelope.end};
    const auto timeOf = [&](std::size_t column) {
        return envelope.start + static_cast<std::int64_t>(column) *
                                    (envelope.end - envelope.start) / envelope.columns;
    };
    MarkMerger merger(space);
    for (std::size_t i = 0; i < columns.size();) {
        if (!columns[i].any || !hit(columns[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < columns.size() && columns[j].any && hit(columns[j])) {
            ++j;
        }
        merger.add(
            timeOf(i), timeOf(j),
            std::string(what) + " between " + isoTime(timeOf(i)) + " and " + isoTime(timeOf(j)));
        i = j;
    }
    return merger.take();
}

}  // namespace

double PlotSpace::xOf(UnixMs t) const {
    const double span = static_cast<double>(end - start);
    return kPlotUnits * static_cast<double>(std::clamp(t, start, end) - start) / span;
}

std::string Mark::title() const {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    if (count > lines.size()) {
        text += "\nand " + std::to_string(count - lines.size()) + " more";
    }
    return text;
}

void MarkMerger::add(UnixMs from, UnixMs to, std::string line) {
    const double x0 = space_.xOf(std::min(from, to));
    const double x1 = space_.xOf(std::max(from, to));
    const std::uint64_t number = added_++;
    if (!marks_.empty()) {
        Mark& last = marks_.back();
        if (x0 <= last.x1 + 1 && x1 >= last.x0 - 1) {
            last.x0 = std::min(last.x0, x0);
            last.x1 = std::max(last.x1, x1);
            last.from = std::min(last.from, std::min(from, to));
            last.to = std::max(last.to, std::max(from, to));
            ++last.count;
            if (last.lines.size() < kLinesPerMark) {
                last.lines.push_back(std::move(line));
            }
            return;
        }
    }
    Mark mark;
    mark.x0 = x0;
    mark.x1 = x1;
    mark.from = std::min(from, to);
    mark.to = std::max(from, to);
    mark.first = number;
    mark.count = 1;
    mark.lines.push_back(std::move(line));
    marks_.push_back(std::move(mark));
}

std::pair<UnixMs, UnixMs> damageExtent(const Damage& damage, const PlotSpace& space) {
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

std::vector<Mark> clipMarks(const Envelope& envelope, std::size_t channel, bool high) {
    if (high) {
        return columnMarks(
            envelope, envelope.channels[channel],
            [](const Column& k) { return k.max == INT16_MAX; }, "samples at full scale (32767)");
    }
    return columnMarks(
        envelope, envelope.channels[channel], [](const Column& k) { return k.min == INT16_MIN; },
        "samples at full scale (-32768)");
}

PlotMarks plotMarks(const Summary& summary, const Envelope& envelope,
                    std::vector<std::string> names) {
    const PlotSpace space{envelope.start, envelope.end};
    PlotMarks marks;
    marks.space = space;
    marks.names = std::move(names);
    MarkMerger gaps(space);
    summary.gaps.forEach([&](const SeamRecord& gap) {
        gaps.add(gap.start, gap.start + gap.durationMs, gapText(gap));
    });
    marks.gaps = gaps.take();
    MarkMerger overlaps(space);
    summary.overlaps.forEach([&](const SeamRecord& overlap) {
        overlaps.add(overlap.start, overlap.start + overlap.durationMs, overlapText(overlap));
    });
    marks.overlaps = overlaps.take();
    MarkMerger damage(space);
    summary.damage.forEach([&](const Damage& d) {
        const auto [from, to] = damageExtent(d, space);
        damage.add(from, to, damageText(d));
    });
    marks.damage = damage.take();
    const std::size_t channels = envelope.channels.size();
    std::vector<MarkMerger> alarms(channels, MarkMerger(space));
    summary.forEachAlarm([&](const AlarmRun& alarm) {
        const auto c = static_cast<std::size_t>(alarm.channel - 1);
        if (c < channels) {
            alarms[c].add(alarm.start, alarm.end, alarmText(alarm, marks.names));
        }
    });
    for (std::size_t c = 0; c < channels; ++c) {
        marks.alarms.push_back(alarms[c].take());
        marks.clipHigh.push_back(clipMarks(envelope, c, true));
        marks.clipLow.push_back(clipMarks(envelope, c, false));
    }
    return marks;
}

}  // namespace rectool
