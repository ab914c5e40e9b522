/*
 * Writes the day plot's frame for each channel: line labels, an empty canvas for the traces, and
 * an SVG over the same area with gaps, damage and full-scale runs. linesOf fixes the line grid
 * once, and labels, marks and the data attributes all take their positions from it, so that they
 * agree with what the page's script draws. Marks that span several lines are cut at the line ends.
 * Output goes to the sink in pieces, the marks line by line.
 */
#include "rectool/page/day_plot.h"

#include <algorithm>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/page/html_text.h"

namespace rectool {

namespace {

using rec2txt::UnixMs;

// In CSS pixels, as is kClipHeight; kLineUnits is the width of a line in the SVG's own units,
// stretched to the page.
constexpr double kLineHeight = 24;
constexpr double kLineUnits = 2000;
constexpr double kClipHeight = 4;

// Rounds down whatever the signs, so that a time before the epoch still falls to the start of its
// line and not to the next one.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The line grid: line i covers ms milliseconds from first + i * ms, its end excluded.
struct Lines {
    UnixMs first = 0;
    std::int64_t ms = 3600000;
    std::int64_t count = 1;
    bool cut = false;  // more lines than are drawn
};

// minutes must be above zero, as it divides. For 10:07 to 11:10 in lines of 30 minutes, first is
// 10:00 and count is 3. An end right on 11:00 gives 2, with no empty line after it, and an empty
// span still gets one line. Past kMostDayLines the later lines are dropped and cut is set for
// dayWords.
Lines linesOf(const PagePlots& plots, std::int32_t minutes) {
    Lines lines;
    lines.ms = std::int64_t{minutes} * 60000;
    lines.first = floorDiv(plots.start, lines.ms) * lines.ms;
    lines.count = std::max<std::int64_t>(1, (plots.end - lines.first + lines.ms - 1) / lines.ms);
    if (lines.count > kMostDayLines) {
        lines.count = kMostDayLines;
        lines.cut = true;
    }
    return lines;
}

std::string lineLabels(const Lines& lines) {
    std::string out;
    for (std::int64_t i = 0; i < lines.count; ++i) {
        const UnixMs at = lines.first + i * lines.ms;
        const std::string iso = rec2txt::isoTime(at);
        // The date stands on the first line and on those that start at midnight, so each label
        // below can be read from the nearest date above it.
        const bool dated = i == 0 || rec2txt::dayStart(at) == at;
        out += format("<span class=\"line%s\" data-at=\"%lld\" style=\"top:%.0fpx\">%s",
                      dated ? " dated" : "", static_cast<long long>(at),
                      static_cast<double>(i) * kLineHeight, iso.substr(11, 5).c_str());
        if (dated) {
            out += " <b>" + iso.substr(0, 10) + "</b>";
        }
        out += "</span>";
    }
    return out;
}

// Pieces of marks a line holds at most of each kind: where there are
// more, those that start within a 200th of the line merge.
constexpr std::size_t kPiecesPerLine = 200;

// The marks cut into the pieces that lie on each line, from y down by
// height within the line.
void writeLineRects(const char* cls, const std::vector<Mark>& marks, const Lines& lines, double y,
                    double height, Sink& sink) {
    // Each line looks through all the marks, so a mark from 10:50 to 11:10 on hour lines gives a
    // piece up to 11:00 on one line and the rest on the next, both with the mark's title. Marks
    // beyond the last line are not drawn.
    for (std::int64_t i = 0; i < lines.count; ++i) {
        std::string out;
        const UnixMs lineStart = lines.first + i * lines.ms;
        const UnixMs lineEnd = lineStart + lines.ms;
        MarkMerger pieces(PlotSpace{lineStart, lineEnd}, MarkMerger::Mode::byStart, kPiecesPerLine);
        for (const Mark& mark : marks) {
            // A mark without length is given a millisecond, or it could fail the test below at a
            // line's start and vanish.
            const UnixMs to = std::max(mark.to, mark.from + 1);
            if (mark.from < lineEnd && to > lineStart) {
                pieces.add(std::max(mark.from, lineStart), std::min(to, lineEnd), mark.title());
            }
        }
        // Very narrow pieces are widened to 0.01 of a plot unit, so that no rect has zero width.
        for (const Mark& piece : pieces.take()) {
            // A piece's x runs over its line's 2000 units, as the plot's do.
            out += format(
                       "<rect class=\"%s\" x=\"%.3f\" y=\"%.1f\" width=\"%.3f\" "
                       "height=\"%.1f\"><title>",
                       cls, piece.x0 * kLineUnits / kPlotUnits,
                       static_cast<double>(i) * kLineHeight + y,
                       std::max(piece.x1 - piece.x0, 0.01) * kLineUnits / kPlotUnits, height) +
                   escape(piece.title()) + "</title></rect>";
        }
        sink.write(out);
    }
}

// The text above the plots, escaped by the caller. When lines were dropped, it also tells the
// reader how to reach them.
std::string dayWords(const Lines& lines, std::int32_t minutes) {
    std::string words = format(
        "One line a %d minutes, from the time at its left in UTC; each channel's lines share one "
        "amplitude scale, on which the range beside it spans one line's height. A trace reaches "
        "into the lines next to it by at most one line's height; past that it is cut off.",
        minutes);
    if (lines.cut) {
        words += format(
            " The day plot shows the first %lld lines; a window (--start, --end) "
            "shows the others.",
            static_cast<long long>(lines.count));
    }
    return words;
}

constexpr const char* kDayLegend = R"(<p class="legend">
<span><i class="key gap"></i>gap</span>
<span><i class="key damage"></i>damage</span>
<span><i class="key clip"></i>full scale</span>
</p>
)";

}  // namespace

void writeDayPlot(const PagePlots& plots, const PlotMarks& exact, const PageOptions& options,
                  Sink& out) {
    // A line length set in the options wins; zero or less lets lineMinutesFor choose one from the
    // span.
    const std::int32_t minutes =
        options.lineMinutes > 0 ? options.lineMinutes : lineMinutesFor(plots.end - plots.start);
    const Lines lines = linesOf(plots, minutes);
    const double height = static_cast<double>(lines.count) * kLineHeight;
    // The grid is repeated in data attributes, from which a script can place a time: its line is
    // (t - first) / line-ms, rounded down.
    out.write(
        format("<section id=\"dayplot\" data-first=\"%lld\" data-line-ms=\"%lld\" "
               "data-lines=\"%lld\" data-line-height=\"%.0f\">\n<h2>Day plot</h2>\n",
               static_cast<long long>(lines.first), static_cast<long long>(lines.ms),
               static_cast<long long>(lines.count), kLineHeight));
    out.write("<p class=\"dayinfo\">" + escape(dayWords(lines, minutes)) + "</p>\n");
    out.write(kDayLegend);
    for (const ChannelPlot& plot : plots.channels) {
        // Channels count from 1, the clip lists from 0; both lists must have an entry for this
        // channel.
        const auto c = static_cast<std::size_t>(plot.channel - 1);
        const ValueRange range = scaleRange(plot, options.scale);
        const std::int32_t low = range.any ? range.low : 0;
        const std::int32_t high = range.any ? range.high : 0;
        // At least 1, so that a flat channel, or one without a range, does not get a scale of
        // zero. A range of -3 to 4 gives 7 counts around a center of 0.5.
        const std::int32_t counts = std::max(high - low, 1);
        std::string text = format(
            "<figure class=\"day\" data-channel=\"%d\" data-center=\"%g\" data-counts=\"%d\">"
            "<figcaption>",
            plot.channel, (low + high) / 2.0, counts);
        text += escape(nameIn(exact.names, plot.channel)) +
                format(" <span class=\"scale\">one line's height: %d counts, ", counts) +
                escape(scaleText(plot, options.scale)) + "</span></figcaption>\n";
        text += format("<div class=\"dayrow\"><div class=\"daylabels\" style=\"height:%.0fpx\">",
                       height);
        text += lineLabels(lines) + "</div>";
        // The viewBox is as high as the area in pixels, so y and heights in writeLineRects are
        // pixels, while x stretches with the page.
        text += format(
            "<div class=\"dayarea\" style=\"height:%.0fpx\"><canvas class=\"day\"></canvas>"
            "<svg class=\"daymarks\" viewBox=\"0 0 %.0f %.0f\" preserveAspectRatio=\"none\">",
            height, kLineUnits, height);
        out.write(text);
        writeLineRects("gap", exact.gaps, lines, 0, kLineHeight, out);
        writeLineRects("damage", exact.damage, lines, 0, kLineHeight, out);
        // Full-scale marks are thin strips at the line's edges, the top 4 pixels for high and the
        // bottom 4 for low, written last so that they stay visible over gaps and damage.
        writeLineRects("clip high", exact.clipHigh[c], lines, 0, kClipHeight, out);
        writeLineRects("clip low", exact.clipLow[c], lines, kLineHeight - kClipHeight, kClipHeight,
                       out);
        out.write("</svg></div></div>\n</figure>\n");
    }
    // Without the script the canvases stay empty, while labels and marks still show.
    out.write(
        "<noscript><p>The traces of the day plot are drawn by the page's script.</p>"
        "</noscript>\n</section>\n");
}

}  // namespace rectool
