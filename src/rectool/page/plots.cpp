/*
 * Writes the plots section of a page: a finished SVG picture for each channel, and beside it the
 * data from which the page script redraws zoomed views. writePlots puts out the heading and zoom
 * bar, then has writePlot make one figure per channel, and ends with the marks that all plots
 * share. Two sets of marks travel along: `marks` becomes the rectangles and their link ids, while
 * `exact` is written as JSON for the script. Ids, classes, JSON keys and byte order are agreed
 * with that script, so a change on one side needs the same change on the other.
 */
#include "rectool/page/plots.h"

#include <algorithm>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/page/axes.h"
#include "rectool/page/html_text.h"
#include "rectool/page/spectrogram_panel.h"

namespace rectool {

namespace {

using rec2txt::isoTime;
using rec2txt::UnixMs;

// The plot's height in CSS pixels, which are its units up and down, and
// the height of the status band under it.
constexpr double kPlotHeight = 180;
// The script repeats these heights, and the plot's 180, as plain numbers when it draws marks for a
// view, so they have to change together.
constexpr double kStatusHeight = 8;
constexpr double kAlarmHeight = 8;
constexpr double kClipHeight = 6;
// Ticks past this share of the width, in percent, are labelled left of them.
constexpr double kRightTicks = 96;

// The mark's x0 and x1 are already in plot units. An empty id leaves the attribute out, which lets
// the same mark be drawn on several plots without repeating an id in the page.
std::string markRect(const char* cls, const std::string& id, const Mark& mark, double y,
                     double height) {
    // A width of zero would not be drawn at all; the stroke gives it its
    // width on screen.
    const double width = std::max(mark.x1 - mark.x0, 0.01);
    std::string out = format("<rect class=\"%s\"", cls);
    if (!id.empty()) {
        out += " id=\"" + id + "\"";
    }
    out += format(" x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\"><title>", mark.x0, y,
                  width, height);
    return out + escape(mark.title()) + "</title></rect>\n";
}

}  // namespace

// Ids are numbered by place in the list: prefix "gap-" gives gap-0, gap-1 and so on. FindingList
// and clipFindings link by the same indexes, so leaving out or reordering a mark here would send
// their links to the wrong one.
std::string markRects(const char* cls, const std::string& prefix, const std::vector<Mark>& marks,
                      double y, double height) {
    std::string out;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        out += markRect(cls, prefix.empty() ? "" : prefix + std::to_string(i), marks[i], y, height);
    }
    return out;
}

namespace {

// One vertical stroke per column from its minimum to its maximum, reaching
// to the column before where that has samples too, so that the strokes join
// into a trace and a column of one value still shows. Values beyond the
// scale are drawn at its edge.
std::string tracePath(const std::vector<Column>& columns, const ValueScale& scale) {
    std::string path;
    // Counting at least one column keeps an empty list from dividing by zero.
    const double step = kPlotUnits / static_cast<double>(std::max<std::size_t>(columns.size(), 1));
    const auto y = [&](double v) {
        return std::clamp(scale.yOf(v, kPlotHeight), 0.0, kPlotHeight);
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].any) {
            continue;
        }
        double high = columns[i].max;
        double low = columns[i].min;
        // After a column of 10 to 20, one of 30 to 40 has its low end pulled to 20, so its stroke
        // starts where the other stopped. Going the other way, 10 to 20 after 30 to 40 has its
        // high end raised to 30. After an empty column nothing is joined, which leaves the break
        // visible.
        if (i > 0 && columns[i - 1].any) {
            high = std::max(high, static_cast<double>(columns[i - 1].min));
            low = std::min(low, static_cast<double>(columns[i - 1].max));
        }
        const double x = step * (static_cast<double>(i) + 0.5);
        // y grows downwards, so the high value gives the smaller y. Half a unit is added at both
        // ends: a column of one value at y 90 runs from 89.5 to 90.5, while one at the top edge is
        // cut to 0 to 0.5.
        path += format("M%.1f %.1fV%.1f", x, std::max(y(high) - 0.5, 0.0),
                       std::min(y(low) + 0.5, kPlotHeight));
    }
    return path;
}

std::string valueTicks(const ValueScale& scale) {
    std::string out;
    for (const std::int32_t v : scale.ticks()) {
        // SVG text stands on its baseline, so 4 units more bring the digits about level with their
        // grid line. The script adds the same 4.
        out += format("<text x=\"58\" y=\"%.1f\">%d</text>", scale.yOf(v, kPlotHeight) + 4, v);
    }
    return out;
}

std::string grid(const ValueScale& scale, const std::vector<TimeTick>& ticks,
                 const PlotSpace& space) {
    std::string out;
    for (const std::int32_t v : scale.ticks()) {
        out += format("<line class=\"%s\" x1=\"0\" x2=\"%.0f\" y1=\"%.1f\" y2=\"%.1f\"/>",
                      v == 0 ? "zero" : "ygrid", kPlotUnits, scale.yOf(v, kPlotHeight),
                      scale.yOf(v, kPlotHeight));
    }
    // These are the ticks that timeAxisHtml labels, placed through the same space, so lines and
    // labels stay in step.
    for (const TimeTick& tick : ticks) {
        const double x = space.xOf(tick.at);
        out += format("<line class=\"%s\" x1=\"%.2f\" x2=\"%.2f\" y1=\"0\" y2=\"%.0f\"/>",
                      tick.midnight ? "tgrid midnight" : "tgrid", x, x, kPlotHeight);
    }
    return out;
}

// The status band: the runs of each state on their times, the bits over clear.
std::string statusBand(const PlotMarks& marks) {
    std::string out;
    // The lists of marks and kBandStates go by the same index. SVG paints later elements over
    // earlier ones, so their order decides which state lies on top. No ids are given, because
    // findings link to the band as a whole.
    for (std::size_t s = 0; s < marks.status.size(); ++s) {
        const std::string cls = std::string("state ") + rec2txt::statusStateName(kBandStates[s]);
        out += markRects(cls.c_str(), "", marks.status[s], 0, kStatusHeight);
    }
    return out;
}

// Pairs of minimum and maximum as little-endian int16; a column without
// samples as 32767, -32768.
void writeColumns(const std::vector<Column>& columns, Sink& out) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(columns.size() * 4);
    for (const Column& c : columns) {
        // Low above high is how the script knows an empty column. The pair also merges correctly
        // by minimum and maximum: with a neighbour of 5 to 7 it gives 5 to 7, and with another
        // empty column it stays empty.
        const std::int16_t low = c.any ? c.min : INT16_MAX;
        const std::int16_t high = c.any ? c.max : INT16_MIN;
        for (const std::int16_t v : {low, high}) {
            // The unsigned form gives negative values plain bytes to split: -2 is 0xFFFE and goes
            // out as FE, then FF. The script joins the two and restores the sign.
            const auto u = static_cast<std::uint16_t>(v);
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFFU));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    writeBase64(bytes, out);
}

void writeSamples(const std::vector<std::int16_t>& samples, Sink& out) {
    std::vector<std::uint8_t> bytes;
    // Base64 turns 3 bytes into 4 characters, so a piece whose size is a multiple of 3 ends
    // without padding and the pieces can follow one another as a single text. It must be even too,
    // to hold whole samples. Here it is 12288 bytes or 6144 samples, so 10000 samples go out as
    // 6144 and 3856.
    constexpr std::size_t kPiece = 3 * 4096;
    for (std::size_t i = 0; i < samples.size(); i += kPiece / 2) {
        bytes.clear();
        for (std::size_t k = i; k < std::min(samples.size(), i + kPiece / 2); ++k) {
            const auto u = static_cast<std::uint16_t>(samples[k]);
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFFU));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        writeBase64(bytes, out);
    }
}

constexpr const char* kLegend = R"(<p class="legend">
<span><i class="key trace"></i>min/max envelope, or the samples</span>
<span><i class="key gap"></i>gap</span>
<span><i class="key overlap"></i>overlap</span>
<span><i class="key damage"></i>damage</span>
<span><i class="key alarm"></i>alarm</span>
<span><i class="key clip"></i>full scale</span>
<span><i class="key midnight"></i>midnight</span>
<span>status band: <i class="key clear"></i>clear <i class="key bit0"></i>bit0 <i class="key bit1"></i>bit1</span>
</p>
)";

// Marks as [from, to, "tooltip"], in a JSON array.
std::string markEntries(const std::vector<Mark>& marks) {
    std::string out = "[";
    for (const Mark& mark : marks) {
        // Anything beyond the opening bracket means an entry came before, so commas fall only
        // between entries and an empty list gives [].
        if (out.size() > 1) {
            out += ',';
        }
        // Times are written rather than x positions, since the script places the marks anew for
        // each view.
        out += format("[%lld,%lld,", static_cast<long long>(mark.from),
                      static_cast<long long>(mark.to));
        out += jsonString(mark.title());
        out += ']';
    }
    out += ']';
    return out;
}

// The script looks for this element inside the channel's figure, so it has to be written before
// the figure is closed. The channel, counted from 1, must have an entry in each of the three
// lists.
void writeChannelMarks(const PlotMarks& exact, std::int32_t channel, Sink& out) {
    const auto c = static_cast<std::size_t>(channel - 1);
    out.write(
        format("<script type=\"application/json\" class=\"marks\" data-channel=\"%d\">", channel) +
        "{\"alarm\":" + markEntries(exact.alarms[c]) +
        ",\"clipHigh\":" + markEntries(exact.clipHigh[c]) +
        ",\"clipLow\":" + markEntries(exact.clipLow[c]) + "}</script>\n");
}

void writeSharedMarks(const PlotMarks& exact, Sink& out) {
    out.write("<script type=\"application/json\" id=\"plot-marks\">{\"gap\":");
    out.write(markEntries(exact.gaps));
    out.write(",\"overlap\":");
    out.write(markEntries(exact.overlaps));
    out.write(",\"damage\":");
    out.write(markEntries(exact.damage));
    out.write(",\"status\":{");
    // The state names become the JSON keys under which the script looks up each state's runs.
    for (std::size_t s = 0; s < exact.status.size(); ++s) {
        out.write(std::string(s > 0 ? "," : "") + "\"" + rec2txt::statusStateName(kBandStates[s]) +
                  "\":");
        out.write(markEntries(exact.status[s]));
    }
    out.write("}}</script>\n");
}

void writePlot(const PagePlots& plots, const ChannelPlot& plot, const PlotMarks& marks,
               const PlotMarks& exact, const PageOptions& options, bool first, Sink& out) {
    const std::int32_t channel = plot.channel;
    const auto c = static_cast<std::size_t>(channel - 1);
    const PlotSpace space = marks.space;
    const ValueRange range = scaleRange(plot, options.scale);
    // A channel with no range is scaled as if its values ran from 0 to 0, so the plot still gets
    // its axis and grid.
    const ValueScale scale = valueScale(range.any ? range.low : 0, range.any ? range.high : 0);
    const std::vector<TimeTick> ticks = timeTicks(space.start, space.end);
    const std::string id = format("c%d-", channel);
    // Escaped once here, because the name goes into both the caption and the aria-label attribute.
    const std::string name = escape(nameIn(marks.names, channel));
    std::string text = format(
        "<figure class=\"channel\" id=\"channel-%d\" data-channel=\"%d\">"
        "<figcaption>",
        channel, channel);
    text += name + " <span class=\"scale\">" + escape(scaleText(plot, options.scale)) +
            "</span></figcaption>\n";
    text += format(
        "<div class=\"plotrow\">\n"
        "<svg class=\"yaxis\" viewBox=\"0 0 64 %.0f\" width=\"64\" height=\"%.0f\">"
        "<text class=\"unit\" transform=\"rotate(-90)\" x=\"%.0f\" y=\"12\">counts</text>"
        "<g class=\"yticks\">",
        kPlotHeight, kPlotHeight, -kPlotHeight / 2);
    text += valueTicks(scale) + "</g></svg>\n<div class=\"plotarea\">\n";
    // Without a kept aspect ratio, the plot units stretch to whatever width the page gives. Text
    // in this SVG would stretch with them, so the value and time labels stand outside it.
    text += format(
        "<svg class=\"plot\" data-channel=\"%d\" viewBox=\"0 0 %.0f %.0f\" "
        "preserveAspectRatio=\"none\" role=\"img\" aria-label=\"%s\">\n",
        channel, kPlotUnits, kPlotHeight, name.c_str());
    text += "<g class=\"grid\">" + grid(scale, ticks, space) + "</g>\n";
    out.write(text);
    // Both paths must be present even when empty. The script sets their data without checking for
    // them, and it saves this trace to put back when the zoom is reset.
    out.write("<path class=\"trace\" d=\"" + tracePath(plot.overview, scale) +
              "\"/><path class=\"dots\" d=\"\"/>\n<g class=\"marks\">\n");
    // Gaps, overlaps and damage are the same on every plot; the list of
    // findings links to those of the first.
    out.write(markRects("gap", first ? "gap-" : "", marks.gaps, 0, kPlotHeight));
    out.write(markRects("overlap", first ? "overlap-" : "", marks.overlaps, 0, kPlotHeight));
    out.write(markRects("damage", first ? "damage-" : "", marks.damage, 0, kPlotHeight));
    // In the 180 units of height, alarms take 172 to 180, high clips 0 to 6 and low clips 174 to
    // 180. Low clips come last, so they are painted over the alarms where both meet.
    out.write(markRects("alarm", id + "alarm-", marks.alarms[c], kPlotHeight - kAlarmHeight,
                        kAlarmHeight));
    out.write(markRects("clip high", id + "cliphigh-", marks.clipHigh[c], 0, kClipHeight));
    out.write(markRects("clip low", id + "cliplow-", marks.clipLow[c], kPlotHeight - kClipHeight,
                        kClipHeight));
    // The first plot alone carries the status-band id, which is where the status findings link.
    // The empty live groups, here and in the plot, are filled by the script.
    out.write(format("</g><g class=\"live\"></g></svg>\n<svg class=\"status\"%s "
                     "viewBox=\"0 0 %.0f %.0f\" preserveAspectRatio=\"none\">",
                     first ? " id=\"status-band\"" : "", kPlotUnits, kStatusHeight) +
              "<g class=\"marks\">" + statusBand(marks) + "</g><g class=\"live\"></g></svg>\n" +
              "<div class=\"taxis\">" + timeAxisHtml(ticks, space) + "</div>\n</div></div>\n");
    if (options.spectrogram) {
        out.write(spectrogramPanel(plots, plot));
    }
    writeTraceData(plots, plot, out);
    writeSpectrogramData(plot, out);
    writeChannelMarks(exact, channel, out);
    out.write("</figure>\n");
}

}  // namespace

std::string timeAxisHtml(const std::vector<TimeTick>& ticks, const PlotSpace& space) {
    std::string out;
    for (const TimeTick& tick : ticks) {
        // A label at the right end stands left of its tick, within the plot.
        const double at = space.xOf(tick.at) / kPlotUnits * 100;
        // The position is a share of the width, so the labels follow a change of page size by
        // themselves. A tick at 96.5 percent gets the class that puts its label on the left. The
        // script builds the same spans for a zoomed view.
        out += format("<span class=\"tick%s%s\" data-at=\"%lld\" style=\"left:%.3f%%\">%s",
                      tick.midnight ? " midnight" : "", at > kRightTicks ? " right" : "",
                      static_cast<long long>(tick.at), at, tick.time.c_str());
        if (!tick.date.empty()) {
            out += "<br><b>" + tick.date + "</b>";
        }
        out += "</span>";
    }
    return out;
}

void writePageData(const PagePlots& plots, const PageOptions& options, Sink& out) {
    std::string stretches = "[";
    // The script searches these by start time and adds up their counts to find where each begins
    // among the samples, so they must ascend in time and match the order in which writeSamples
    // puts the samples out.
    for (const SampleStretch& s : plots.stretches) {
        stretches += format("%s[%lld,%lld]", stretches.size() > 1 ? "," : "",
                            static_cast<long long>(s.start), static_cast<long long>(s.count));
    }
    stretches += "]";
    std::string colors = "[";
    for (const char* color : kSpectrogramColors) {
        if (colors.size() > 1) {
            colors += ',';
        }
        colors += jsonString(color);
    }
    colors += ']';
    // everySample and the column counts also limit the zoom: with samples a view can shrink to 8
    // of them, otherwise to no less than 50 of the finest columns. An empty command keeps the
    // script from offering one.
    out.write("<script type=\"application/json\" id=\"page-data\">" +
              format("{\"start\":%lld,\"end\":%lld,\"msPerSample\":%d,\"scale\":\"%s\","
                     "\"overviewColumns\":%d,\"finestColumns\":%d,\"everySample\":%s,",
                     static_cast<long long>(plots.start), static_cast<long long>(plots.end),
                     plots.msPerSample, options.scale == PlotScale::robust ? "robust" : "full",
                     plots.overviewColumns, plots.finestColumns,
                     plots.everySample ? "true" : "false") +
              "\"stretches\":" + stretches + ",\"command\":" + jsonString(options.command) +
              ",\"colors\":" + colors + "}</script>\n");
}

void writeTraceData(const PagePlots& plots, const ChannelPlot& plot, Sink& out) {
    const auto level = [&](const std::vector<Column>& columns) {
        out.write(
            format("<script type=\"application/octet-stream\" class=\"level\" data-channel=\"%d\" "
                   "data-columns=\"%zu\">",
                   plot.channel, columns.size()));
        writeColumns(columns, out);
        out.write("</script>\n");
    };
    // The script takes the level with the fewest columns as the overview and builds those between
    // by halving the finest. From 2000 and 16000 columns it makes 8000 and 4000, so only the two
    // ends need writing.
    level(plot.overview);
    if (!plot.finest.empty()) {
        level(plot.finest);
    }
    // The samples of all stretches form one run without times, which the script recovers from the
    // stretches in the page data.
    if (plots.everySample) {
        out.write(format(
            "<script type=\"application/octet-stream\" class=\"samples\" data-channel=\"%d\">",
            plot.channel));
        writeSamples(plot.samples, out);
        out.write("</script>\n");
    }
}

void writePlots(const PagePlots& plots, const PlotMarks& marks, const PlotMarks& exact,
                const PageOptions& options, Sink& out) {
    const PlotSpace space = marks.space;
    out.write(format(
        "<section id=\"plots\" data-start=\"%lld\" data-end=\"%lld\" "
        "data-ms-per-sample=\"%d\">\n<h2>Channels</h2>\n",
        static_cast<long long>(space.start), static_cast<long long>(space.end), plots.msPerSample));
    out.write(kLegend);
    // The bar starts hidden and the script reveals it, so a page whose script does not run shows
    // no dead controls. The script uses these ids without checking, so all of them must be present
    // even while empty.
    out.write(
        "<p class=\"zoombar\" hidden><button type=\"button\" id=\"zoom-reset\" disabled>"
        "Reset zoom</button> <span id=\"zoom-range\">" +
        isoTime(space.start) + " to " + isoTime(space.end) +
        " (UTC)</span> <span id=\"zoom-detail\"></span> <span class=\"hint\">Drag across a "
        "plot or its time axis to zoom in; double-click or Escape to reset.</span></p>\n"
        "<p id=\"zoom-command\" hidden>This page holds no finer detail. A page of the samples "
        "in view: <code></code></p>\n<div id=\"readout\" hidden></div>\n");
    // The notice does not end the section: the figures and shared marks below are still written.
    if (!plots.any) {
        out.write("<p class=\"nosamples\">No samples to plot.</p>\n");
    }
    if (options.spectrogram && !spectrogramsBuiltIn()) {
        out.write(
            "<p class=\"nospectrogram\">This rectool was built without kissfft: the "
            "page has no spectrograms.</p>\n");
    }
    // Ids for shared marks and the status band go to the first plot alone, which keeps them unique
    // in the page.
    bool first = true;
    for (const ChannelPlot& plot : plots.channels) {
        writePlot(plots, plot, marks, exact, options, first, out);
        first = false;
    }
    writeSharedMarks(exact, out);
    out.write("</section>\n");
}

}  // namespace rectool
