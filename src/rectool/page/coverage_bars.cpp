/*
 * Writes the coverage section as HTML with inline SVG bars. The whole timeline's bar takes its
 * findings ready-made from the caller's PlotMarks, while the recordings' bars gather theirs from
 * the coverage and the tracks, through one MarkMerger for each kind of mark. Every bar and the
 * time axis below use the same PlotSpace, which keeps them lined up. BarShape ties a recording's
 * index to its bar, and both the gathering and the labelling must go by the same one.
 */
#include "rectool/page/coverage_bars.h"

#include <algorithm>

#include "rec2txt/iso_time.h"
#include "rectool/page/axes.h"
#include "rectool/page/html_text.h"
#include "rectool/page/parts.h"
#include "rectool/page/plots.h"
#include "rectool/page/timeline_marks.h"
#include "rectool/page/timeline_summary_section.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// A bar's height in CSS pixels, which are its units up and down.
constexpr double kBarHeight = 12;

// The marks of one bar while they are gathered. Each kind has its own merger, so that a gap never
// merges with damage or cover beside it.
struct Bar {
    explicit Bar(const PlotSpace& space)
        : cover(space), gaps(space), overlaps(space), damage(space) {}
    MarkMerger cover;
    MarkMerger gaps;
    MarkMerger overlaps;
    MarkMerger damage;
};

// The recordings of each bar: `per` consecutive ones.
struct BarShape {
    std::size_t per = 1;
    std::size_t bars = 0;
    [[nodiscard]] std::size_t barOf(std::uint32_t file) const { return file / per; }
};

// Both divisions round up. With 24 bars at most, 30 recordings go two to a bar in 15 bars, and 25
// make 13 bars, the last holding one. No recordings give no bars, but per stays 1 so that barOf
// never divides by zero.
BarShape barShape(std::size_t recordings) {
    BarShape shape;
    shape.per = std::max<std::size_t>(1, (recordings + kMostBars - 1) / kMostBars);
    shape.bars = (recordings + shape.per - 1) / shape.per;
    return shape;
}

// Plain text, escaped later by writeBar. A recording with a firstSample must have a lastSample
// too, as it is read without a test.
std::string recordingWords(const CoveredRecording& r) {
    std::string what = r.firstSample ? isoTime(*r.firstSample) + " to " + isoTime(*r.lastSample)
                                     : std::string("no samples");
    what += ", " + plural(r.blocks, "block", "blocks");
    if (r.damage > 0) {
        what += ", " + std::to_string(r.damage) + " damaged";
    }
    if (r.trailingBytes > 0) {
        what += ", " + plural(r.trailingBytes, "byte", "bytes") + " after the last whole block";
    }
    return what;
}

// What a bar of several recordings holds: their number and the time of their samples.
std::string groupWords(const Coverage& coverage, std::size_t first, std::size_t last) {
    std::optional<UnixMs> from;
    std::optional<UnixMs> to;
    // last is included. The earliest start and the latest end are sought over the whole group,
    // since with overlaps the last recording need not be the one that ends last. Recordings
    // without samples count in the number but leave the times alone.
    for (std::size_t i = first; i <= last; ++i) {
        const CoveredRecording& r = coverage.recordings[i];
        if (r.firstSample) {
            from = from ? std::min(*from, *r.firstSample) : *r.firstSample;
            to = to ? std::max(*to, *r.lastSample) : *r.lastSample;
        }
    }
    std::string what = std::to_string(last - first + 1) + " recordings, ";
    return what + (from ? isoTime(*from) + " to " + isoTime(*to) : std::string("no samples"));
}

std::string timelineWords(const Coverage& coverage) {
    return plural(coverage.stretches.size(), "stretch", "stretches") + ", " +
           plural(coverage.gaps.size(), "gap", "gaps") + ", " +
           plural(coverage.overlaps.size(), "overlap", "overlaps") + ", " +
           format("%.1f %%", coverage.coveredPercent()) + " of the span covered";
}

// Writes one bar: its label, its words and its SVG. name and words are escaped here, but id and
// link go into the attributes as they are, so they must be plain identifiers. An empty link makes
// the name a span instead of an anchor.
void writeBar(const std::string& id, const std::string& link, const std::string& name,
              const std::string& words, const std::vector<Mark>& cover, const PlotMarks& findings,
              Sink& out) {
    const std::string label =
        link.empty() ? "<span class=\"file\">" + escape(name) + "</span>"
                     : "<a class=\"file\" href=\"#" + link + "\">" + escape(name) + "</a>";
    out.write("<div class=\"bar\" id=\"" + id + "\"><div class=\"barname\">" + label + " " +
              escape(words) + "</div>\n");
    out.write(format("<svg class=\"bar\" viewBox=\"0 0 %.0f %.0f\" preserveAspectRatio=\"none\" "
                     "role=\"img\" aria-label=\"",
                     kPlotUnits, kBarHeight) +
              escape(name) + "\">\n");
    // SVG paints in document order, so findings come after the cover and damage lies on top; drawn
    // first, they would be hidden under it.
    out.write(markRects("cover", "", cover, 0, kBarHeight));
    out.write(markRects("gap", "", findings.gaps, 0, kBarHeight));
    out.write(markRects("overlap", "", findings.overlaps, 0, kBarHeight));
    out.write(markRects("damage", "", findings.damage, 0, kBarHeight));
    out.write("</svg></div>\n");
}

// The bars of the recordings, with what each holds and what lies next to it.
std::vector<Bar> recordingBars(const Coverage& coverage, const TimelineTracks& tracks,
                               const PlotSpace& space, const BarShape& shape) {
    std::vector<Bar> bars;
    bars.reserve(shape.bars);
    for (std::size_t i = 0; i < shape.bars; ++i) {
        bars.emplace_back(space);
    }
    // A piece is drawn on one bar, that of its firstFile.
    tracks.pieces.forEach([&](const Stretch& piece) {
        bars[shape.barOf(piece.firstFile)].cover.add(piece.start, piece.end,
                                                     pieceText(coverage, piece));
    });
    // A seam lies between two recordings and shows on the bars of both, but once when they share a
    // bar. With two recordings to a bar, a gap between files 1 and 2 marks bars 0 and 1, and one
    // between files 2 and 3 marks bar 1 alone. The member pointer says which of the bar's mergers
    // takes it.
    const auto addSeam = [&](MarkMerger Bar::*kind, const CoverageSeam& s) {
        const std::string text = seamText(coverage, s);
        const UnixMs end = s.seam.start + s.seam.durationMs;
        (bars[shape.barOf(s.afterFile)].*kind).add(s.seam.start, end, text);
        if (shape.barOf(s.beforeFile) != shape.barOf(s.afterFile)) {
            (bars[shape.barOf(s.beforeFile)].*kind).add(s.seam.start, end, text);
        }
    };
    coverage.gaps.forEach([&](const CoverageSeam& s) { addSeam(&Bar::gaps, s); });
    coverage.overlaps.forEach([&](const CoverageSeam& s) { addSeam(&Bar::overlaps, s); });
    // Damage belongs to a single file, so it needs no second bar; damageExtent gives the times to
    // mark for it.
    coverage.damage.forEach([&](const FileDamage& d) {
        const auto [from, to] = damageExtent(coverage, d, space);
        bars[shape.barOf(d.file)].damage.add(from, to, damageText(coverage, d));
    });
    return bars;
}

constexpr const char* kLegend = R"(<p class="legend">
<span><i class="key cover"></i>covered</span>
<span><i class="key gap"></i>gap</span>
<span><i class="key overlap"></i>overlap</span>
<span><i class="key damage"></i>damage</span>
</p>
)";

// Names the first kListed recordings and counts the rest: three beyond that end the list with ";
// and 3 more". Writes nothing for an empty list. Paths and reasons are escaped, since they may
// hold characters that HTML would read as markup.
void writeLeftOut(const std::vector<LeftOutRecording>& leftOut, Sink& out) {
    if (leftOut.empty()) {
        return;
    }
    std::string text = "<p class=\"leftout\">Left out: ";
    for (std::size_t i = 0; i < leftOut.size() && i < kListed; ++i) {
        text += (i == 0 ? "" : "; ") + std::string("<b>") + escape(leftOut[i].path) + "</b> (" +
                escape(leftOut[i].why) + ")";
    }
    if (leftOut.size() > kListed) {
        text += format("; and %zu more", leftOut.size() - kListed);
    }
    out.write(text + ".</p>\n");
}

}  // namespace

void writeCoverageBars(const Coverage& coverage, const TimelineTracks& tracks,
                       const PlotMarks& marks, const std::vector<LeftOutRecording>& leftOut,
                       Sink& out) {
    const PlotSpace& space = marks.space;
    const BarShape shape = barShape(coverage.recordings.size());
    out.write(
        format("<section id=\"coverage\" data-recordings=\"%zu\" data-bars=\"%zu\">\n"
               "<h2>Coverage</h2>\n",
               coverage.recordings.size(), shape.bars));
    out.write(kLegend);
    out.write("<div class=\"bars\">\n");
    // Merges the timeline's stretches into the cover of the top bar; the same bar's gaps, overlaps
    // and damage come from marks.
    MarkMerger stretches(space);
    coverage.stretches.forEach(
        [&](const Stretch& s) { stretches.add(s.start, s.end, stretchText(coverage, s)); });
    writeBar("bar-all", "", "All recordings", timelineWords(coverage), stretches.take(), marks,
             out);
    std::vector<Bar> bars = recordingBars(coverage, tracks, space, shape);
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const std::size_t first = b * shape.per;
        // The last bar may be short: with 25 recordings, two to a bar, bar 12 has first and last
        // both 24, and so is named and described as a single recording. A bar exists only where
        // first is a valid index, so the subtraction cannot wrap.
        const std::size_t last = std::min(first + shape.per, coverage.recordings.size()) - 1;
        // Only the three lists that writeBar reads are filled.
        PlotMarks findings;
        findings.gaps = bars[b].gaps.take();
        findings.overlaps = bars[b].overlaps.take();
        findings.damage = bars[b].damage.take();
        const std::string& firstPath = coverage.recordings[first].path;
        const std::string name =
            first == last ? firstPath : firstPath + " to " + coverage.recordings[last].path;
        const std::string words = first == last ? recordingWords(coverage.recordings[first])
                                                : groupWords(coverage, first, last);
        // The link leads to the bar's first recording, also for a group. From kRecordingRows on
        // there is no link, and the name stands as plain text.
        const std::string row =
            first < kRecordingRows ? "recording-" + std::to_string(first) : std::string();
        writeBar("bar-" + std::to_string(b), row, name, words, bars[b].cover.take(), findings, out);
    }
    out.write("<div class=\"taxis\">" + timeAxisHtml(timeTicks(space.start, space.end), space) +
              "</div>\n</div>\n");
    writeLeftOut(leftOut, out);
    out.write("</section>\n");
}

}  // namespace rectool
