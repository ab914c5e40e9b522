/*
 * Turns what was found across several recordings into plot marks and into sentences that name the
 * recordings. timelineMarks walks the logs of Coverage and TimelineTracks and hands each record's
 * extent and text to a merger for its kind. Seams, damage and stretches carry the index of their
 * recording in a field, whereas alarm and status runs carry it inside their block numbers, which
 * runBlocksText takes apart.
 */
#include "rectool/page/timeline_marks.h"

#include <utility>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// file must be a valid index into coverage.recordings; the reference returned lasts no longer than
// coverage does.
const std::string& pathOf(const Coverage& coverage, std::uint32_t file) {
    return coverage.recordings[file].path;
}

// "a.rec block 3", "a.rec blocks 3-5", "a.rec block 59 to b.rec block 2".
std::string runBlocksText(const Coverage& coverage, const BlockRun& run) {
    const std::uint32_t firstFile = recordingOf(run.firstBlock);
    const std::uint32_t lastFile = recordingOf(run.lastBlock);
    const std::string first = std::to_string(blockOf(run.firstBlock));
    const std::string last = std::to_string(blockOf(run.lastBlock));
    // The recordings are compared before the blocks because numbers can repeat between files: a
    // run from a.rec block 3 to b.rec block 3 would otherwise read as a single block.
    if (firstFile != lastFile) {
        return joined(pathOf(coverage, firstFile), " block ", first, " to ",
                      pathOf(coverage, lastFile), " block ", last);
    }
    if (first == last) {
        return joined(pathOf(coverage, firstFile), " block ", first);
    }
    return joined(pathOf(coverage, firstFile), " blocks ", first, "-", last);
}

}  // namespace

// The end is sought in three steps: the damage's own after, then the first sample of a later
// recording, then the end of the plot. If a.rec is damaged at its end, b.rec has no samples and
// c.rec starts at 10:00:04, the stretch ends at 10:00:04. The start does not look at earlier
// recordings but falls back to the start of the plot.
std::pair<UnixMs, UnixMs> damageExtent(const Coverage& coverage, const FileDamage& damage,
                                       const PlotSpace& space) {
    std::optional<UnixMs> next = damage.damage.after;
    for (std::size_t i = damage.file + 1; !next && i < coverage.recordings.size(); ++i) {
        next = coverage.recordings[i].firstSample;
    }
    return {damage.damage.before.value_or(space.start), next.value_or(space.end)};
}

// The block numbers of a seam are plain ones, with the files held beside them, so they are printed
// without recordingOf or blockOf.
std::string seamText(const Coverage& coverage, const CoverageSeam& s) {
    const std::string what = joined(s.seam.kind == rec2txt::Seam::gap ? "gap of " : "overlap of ",
                                    std::to_string(s.seam.durationMs), " ms (",
                                    std::to_string(s.seam.samples), " samples) ");
    const std::string where =
        s.afterFile == s.beforeFile
            ? joined("in ", pathOf(coverage, s.afterFile), " between blocks ",
                     std::to_string(s.seam.afterBlock), " and ", std::to_string(s.seam.beforeBlock))
            : joined("between ", pathOf(coverage, s.afterFile), " block ",
                     std::to_string(s.seam.afterBlock), " and ", pathOf(coverage, s.beforeFile),
                     " block ", std::to_string(s.seam.beforeBlock));
    return joined(what, where, ", from ", isoTime(s.seam.start));
}

// The inner call takes a Damage alone and so picks the overload for a single recording; this one
// only puts the path in front.
std::string damageText(const Coverage& coverage, const FileDamage& damage) {
    return joined(pathOf(coverage, damage.file), ": ", damageText(damage.damage));
}

std::string alarmText(const Coverage& coverage, const AlarmRun& alarm,
                      const std::vector<std::string>& names) {
    return joined("alarm on ", nameIn(names, alarm.channel), ", ", runBlocksText(coverage, alarm),
                  ", from ", isoTime(alarm.start), " to ", isoTime(alarm.end));
}

std::string statusText(const Coverage& coverage, const StatusRun& run) {
    return joined("status ", rec2txt::statusStateName(run.state), ", ",
                  runBlocksText(coverage, run), ", from ", isoTime(run.start), " to ",
                  isoTime(run.end));
}

// Names firstFile only, so the piece must lie within one recording; stretchText is the one for
// stretches that may cross files.
std::string pieceText(const Coverage& coverage, const Stretch& piece) {
    return joined(pathOf(coverage, piece.firstFile), ": ", isoTime(piece.start), " to ",
                  isoTime(piece.end), ", ", std::to_string(piece.samples), " samples");
}

std::string stretchText(const Coverage& coverage, const Stretch& stretch) {
    const std::string& first = pathOf(coverage, stretch.firstFile);
    return joined(isoTime(stretch.start), " to ", isoTime(stretch.end), ", ",
                  std::to_string(stretch.samples), " samples, ", first,
                  stretch.firstFile == stretch.lastFile
                      ? std::string()
                      : joined(" to ", pathOf(coverage, stretch.lastFile)));
}

PlotMarks timelineMarks(const Coverage& coverage, const TimelineTracks& tracks,
                        const PagePlots& plots, std::vector<std::string> names, MarkDetail detail) {
    const PlotSpace space = plotSpace(plots);
    PlotMarks marks;
    marks.space = space;
    // names is empty or unspecified after the move, so the alarm texts below read marks.names,
    // which has to be filled before them.
    marks.names = std::move(names);
    // Each kind has a merger of its own, told how many records to expect, so a gap and an overlap
    // cannot end up in one mark.
    MarkMerger gaps = markMerger(detail, space, coverage.gaps.size());
    coverage.gaps.forEach([&](const CoverageSeam& s) {
        gaps.add(s.seam.start, s.seam.start + s.seam.durationMs, seamText(coverage, s));
    });
    marks.gaps = gaps.take();
    MarkMerger overlaps = markMerger(detail, space, coverage.overlaps.size());
    coverage.overlaps.forEach([&](const CoverageSeam& s) {
        overlaps.add(s.seam.start, s.seam.start + s.seam.durationMs, seamText(coverage, s));
    });
    marks.overlaps = overlaps.take();
    MarkMerger damage = markMerger(detail, space, coverage.damage.size());
    coverage.damage.forEach([&](const FileDamage& d) {
        const auto [from, to] = damageExtent(coverage, d, space);
        damage.add(from, to, damageText(coverage, d));
    });
    marks.damage = damage.take();
    // An entry is pushed for each channel, even one without alarms, so that marks.alarms[c] stays
    // the list of channel c. tracks.alarms must have at least numChannels entries.
    for (std::int32_t c = 0; c < coverage.header.numChannels; ++c) {
        const RecordLog<AlarmRun>& runs = tracks.alarms[static_cast<std::size_t>(c)];
        MarkMerger alarms = markMerger(detail, space, runs.size());
        runs.forEach([&](const AlarmRun& alarm) {
            alarms.add(alarm.start, alarm.end, alarmText(coverage, alarm, marks.names));
        });
        marks.alarms.push_back(alarms.take());
    }
    addClipMarks(plots, coverage.header.numChannels, marks, detail);
    // The lambda brings coverage along because a status run alone holds no path, only block
    // numbers that refer to a recording.
    marks.status = statusMarks(
        tracks.statusRuns, space, [&](const StatusRun& run) { return statusText(coverage, run); },
        detail);
    return marks;
}

}  // namespace rectool
