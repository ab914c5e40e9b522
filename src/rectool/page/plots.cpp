#include "rectool/page/plots.h"

#include <algorithm>
#include <array>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/page/axes.h"
#include "rectool/page/html_text.h"

namespace rectool {

namespace {

using rec2txt::isoTime;
using rec2txt::UnixMs;

// The plot's height in CSS pixels, which are its units up and down, and
// the height of the status band under it.
constexpr double kPlotHeight = 180;
constexpr double kStatusHeight = 8;
constexpr double kAlarmHeight = 8;
constexpr double kClipHeight = 6;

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
// into a trace and a column of one value still shows.
std::string tracePath(const std::vector<Column>& columns, const ValueScale& scale) {
    std::string path;
    const double step = kPlotUnits / static_cast<double>(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!columns[i].any) {
            continue;
        }
        double high = columns[i].max;
        double low = columns[i].min;
        if (i > 0 && columns[i - 1].any) {
            high = std::max(high, static_cast<double>(columns[i - 1].min));
            low = std::min(low, static_cast<double>(columns[i - 1].max));
        }
        const double x = step * (static_cast<double>(i) + 0.5);
        path += format("M%.1f %.1fV%.1f", x, scale.yOf(high, kPlotHeight) - 0.5,
                       scale.yOf(low, kPlotHeight) + 0.5);
    }
    return path;
}

ValueScale scaleOf(const std::vector<Column>& columns) {
    bool any = false;
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (const Column& c : columns) {
        if (c.any) {
            low = any ? std::min<std::int32_t>(low, c.min) : c.min;
            high = any ? std::max<std::int32_t>(high, c.max) : c.max;
            any = true;
        }
    }
    return valueScale(low, high);
}

std::string valueTicks(const ValueScale& scale) {
    std::string out;
    for (const std::int32_t v : scale.ticks()) {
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
    for (const TimeTick& tick : ticks) {
        const double x = space.xOf(tick.at);
        out += format("<line class=\"%s\" x1=\"%.2f\" x2=\"%.2f\" y1=\"0\" y2=\"%.0f\"/>",
                      tick.midnight ? "tgrid midnight" : "tgrid", x, x, kPlotHeight);
    }
    return out;
}

}  // namespace

std::string timeAxisHtml(const std::vector<TimeTick>& ticks, const PlotSpace& space) {
    std::string out;
    for (const TimeTick& tick : ticks) {
        out += format("<span class=\"tick%s\" data-at=\"%lld\" style=\"left:%.3f%%\">%s",
                      tick.midnight ? " midnight" : "", static_cast<long long>(tick.at),
                      space.xOf(tick.at) / kPlotUnits * 100, tick.time.c_str());
        if (!tick.date.empty()) {
            out += "<br><b>" + tick.date + "</b>";
        }
        out += "</span>";
    }
    return out;
}

std::string statusBand(const RecordLog<StatusRun>& runs, const Envelope& envelope) {
    const auto columns = static_cast<std::size_t>(envelope.columns);
    std::vector<std::uint8_t> states(columns, 0);
    runs.forEach([&](const StatusRun& run) {
        const std::int32_t last = envelope.columnOf(std::max(run.start, run.end - 1));
        for (std::int32_t c = envelope.columnOf(run.start); c <= last; ++c) {
            states[static_cast<std::size_t>(c)] |=
                static_cast<std::uint8_t>(1U << static_cast<unsigned>(run.state));
        }
    });
    const double unit = kPlotUnits / static_cast<double>(columns);
    const auto timeOf = [&](std::size_t column) {
        return envelope.start + static_cast<std::int64_t>(column) *
                                    (envelope.end - envelope.start) / envelope.columns;
    };
    std::string out;
    for (std::size_t i = 0; i < columns;) {
        std::size_t j = i;
        while (j < columns && states[j] == states[i]) {
            ++j;
        }
        if (states[i] != 0) {
            std::string names;
            for (const auto state : {rec2txt::StatusState::bit0, rec2txt::StatusState::bit1,
                                     rec2txt::StatusState::clear}) {
                if ((states[i] & (1U << static_cast<unsigned>(state))) != 0) {
                    names += (names.empty() ? "" : " and ") +
                             std::string(rec2txt::statusStateName(state));
                }
            }
            const bool mixed = names.find(" and ") != std::string::npos;
            out += format(
                       "<rect class=\"state %s\" x=\"%.2f\" y=\"0\" width=\"%.2f\" "
                       "height=\"%.0f\"><title>",
                       mixed ? "mixed" : names.c_str(), unit * static_cast<double>(i),
                       unit * static_cast<double>(j - i), kStatusHeight) +
                   "status " + names + " from " + isoTime(timeOf(i)) + " to " + isoTime(timeOf(j)) +
                   "</title></rect>";
        }
        i = j;
    }
    return out;
}

namespace {

// The envelope of a channel as little-endian int16 pairs, minimum then
// maximum; a column without samples as 32767, -32768.
void writeLevel(const std::vector<Column>& columns, Sink& out) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(columns.size() * 4);
    for (const Column& c : columns) {
        const std::int16_t low = c.any ? c.min : INT16_MAX;
        const std::int16_t high = c.any ? c.max : INT16_MIN;
        for (const std::int16_t v : {low, high}) {
            const auto u = static_cast<std::uint16_t>(v);
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFFU));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    writeBase64(bytes, out);
}

constexpr const char* kLegend = R"(<p class="legend">
<span><i class="key trace"></i>min/max envelope</span>
<span><i class="key gap"></i>gap</span>
<span><i class="key overlap"></i>overlap</span>
<span><i class="key damage"></i>damage</span>
<span><i class="key alarm"></i>alarm</span>
<span><i class="key clip"></i>full scale</span>
<span><i class="key midnight"></i>midnight</span>
<span>status band: <i class="key clear"></i>clear <i class="key bit0"></i>bit0 <i class="key bit1"></i>bit1 <i class="key mixed"></i>several</span>
</p>
)";

void writePlot(std::span<const Envelope> levels, const PlotMarks& marks, std::int32_t channel,
               const std::string& label, const std::string& status, Sink& out) {
    const Envelope& envelope = levels[0];
    const auto c = static_cast<std::size_t>(channel - 1);
    const std::vector<Column>& columns = envelope.channels[c];
    const PlotSpace space{envelope.start, envelope.end};
    const ValueScale scale = scaleOf(columns);
    const std::vector<TimeTick> ticks = timeTicks(envelope.start, envelope.end);
    const std::string id = format("c%d-", channel);
    const std::string name = escape(label);
    std::string text = format(
        "<figure class=\"channel\" id=\"channel-%d\" data-channel=\"%d\">"
        "<figcaption>%s</figcaption>\n<div class=\"plotrow\">\n"
        "<svg class=\"yaxis\" viewBox=\"0 0 64 %.0f\" width=\"64\" height=\"%.0f\">"
        "<text class=\"unit\" transform=\"rotate(-90)\" x=\"%.0f\" y=\"12\">counts</text>"
        "<g class=\"yticks\">",
        channel, channel, name.c_str(), kPlotHeight, kPlotHeight, -kPlotHeight / 2);
    text += valueTicks(scale) + "</g></svg>\n<div class=\"plotarea\">\n";
    text += format(
        "<svg class=\"plot\" data-channel=\"%d\" viewBox=\"0 0 %.0f %.0f\" "
        "preserveAspectRatio=\"none\" role=\"img\" aria-label=\"%s\">\n",
        channel, kPlotUnits, kPlotHeight, name.c_str());
    text += "<g class=\"grid\">" + grid(scale, ticks, space) + "</g>\n";
    out.write(text);
    out.write("<path class=\"trace\" d=\"" + tracePath(columns, scale) +
              "\"/>\n<g class=\"marks\">\n");
    // Gaps, overlaps and damage are the same on every plot; the list of
    // findings links to those of the first.
    const bool first = channel == 1;
    out.write(markRects("gap", first ? id + "gap-" : "", marks.gaps, 0, kPlotHeight));
    out.write(markRects("overlap", first ? id + "overlap-" : "", marks.overlaps, 0, kPlotHeight));
    out.write(markRects("damage", first ? id + "damage-" : "", marks.damage, 0, kPlotHeight));
    out.write(markRects("alarm", id + "alarm-", marks.alarms[c], kPlotHeight - kAlarmHeight,
                        kAlarmHeight));
    out.write(markRects("clip high", id + "cliphigh-", marks.clipHigh[c], 0, kClipHeight));
    out.write(markRects("clip low", id + "cliplow-", marks.clipLow[c], kPlotHeight - kClipHeight,
                        kClipHeight));
    out.write(format("</g></svg>\n<svg class=\"status\" id=\"%sstatus\" viewBox=\"0 0 %.0f %.0f\" "
                     "preserveAspectRatio=\"none\">",
                     id.c_str(), kPlotUnits, kStatusHeight) +
              status + "</svg>\n<div class=\"taxis\">" + timeAxisHtml(ticks, space) +
              "</div>\n</div></div>\n");
    for (const Envelope& level : levels) {
        out.write(
            format("<script type=\"application/octet-stream\" class=\"level\" "
                   "data-columns=\"%d\">",
                   level.columns));
        writeLevel(level.channels[c], out);
        out.write("</script>\n");
    }
    out.write("</figure>\n");
}

}  // namespace

void writePlots(const Summary& summary, std::span<const Envelope> levels, const PlotMarks& marks,
                const std::vector<std::string>& labels, Sink& out) {
    writePlots(summary.header->numChannels, summary.header->msPerSample,
               statusBand(summary.statusRuns, levels[0]), levels, marks, labels, out);
}

void writePlots(std::int32_t numChannels, std::int32_t msPerSample, const std::string& status,
                std::span<const Envelope> levels, const PlotMarks& marks,
                const std::vector<std::string>& labels, Sink& out) {
    const Envelope& envelope = levels[0];
    out.write(format(
        "<section id=\"plots\" data-start=\"%lld\" data-end=\"%lld\" "
        "data-ms-per-sample=\"%d\">\n<h2>Channels</h2>\n",
        static_cast<long long>(envelope.start), static_cast<long long>(envelope.end), msPerSample));
    out.write(kLegend);
    out.write(
        "<p class=\"zoombar\" hidden><button type=\"button\" id=\"zoom-reset\" disabled>"
        "Reset zoom</button> <span id=\"zoom-range\">" +
        isoTime(envelope.start) + " to " + isoTime(envelope.end) +
        " (UTC)</span> <span class=\"hint\">Drag across a plot or its time axis to zoom "
        "in; double-click or Escape to reset.</span></p>\n");
    for (std::int32_t c = 1; c <= numChannels; ++c) {
        writePlot(levels, marks, c, labels[static_cast<std::size_t>(c - 1)], status, out);
    }
    out.write("</section>\n");
}

}  // namespace rectool
