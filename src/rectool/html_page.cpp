#include "rectool/html_page.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "rec2txt/iso_time.h"
#include "rectool/text_report.h"

namespace rectool {

namespace {

using rec2txt::dayStart;
using rec2txt::isoTime;
using rec2txt::kMsPerDay;

// The plot's frame, in the units of its viewBox.
constexpr double kWidth = 1100;
constexpr double kHeight = 240;
constexpr double kLeft = 70;
constexpr double kRight = 1085;
constexpr double kTop = 12;
constexpr double kBottom = 200;

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.3em; } h2 { font-size: 1.1em; margin-top: 1.5em; }
pre { background: #f6f6f6; padding: 0.8em; font-size: 0.85em; overflow-x: auto; }
figure { margin: 0 0 1em 0; } figcaption { font-weight: bold; }
svg.plot { width: 100%; max-width: 1100px; height: auto; display: block; }
svg .frame { fill: none; stroke: #888; stroke-width: 1; }
svg .trace { fill: none; stroke: #1f5fa8; stroke-width: 1.2; }
svg .gap { fill: #bbb; fill-opacity: 0.6; }
svg .damage { fill: #d62728; fill-opacity: 0.45; }
svg .alarm { fill: #ff9f1c; }
svg text { font-size: 11px; fill: #444; }
svg .tick { stroke: #ccc; stroke-width: 1; }
.legend span { display: inline-block; padding: 0 0.6em; margin-right: 0.6em; }
table { border-collapse: collapse; font-size: 0.85em; }
td, th { border: 1px solid #ccc; padding: 2px 6px; text-align: right; }
)";

std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

double xOf(const Envelope& envelope, UnixMs t) {
    const double span = static_cast<double>(envelope.end - envelope.start);
    const double at =
        static_cast<double>(std::clamp(t, envelope.start, envelope.end) - envelope.start);
    return kLeft + (kRight - kLeft) * at / span;
}

std::string rect(const char* cls, double x0, double x1, double y0, double y1,
                 const std::string& title) {
    const double width = std::max(x1 - x0, 1.0);
    return format("<rect class=\"%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\">", cls,
                  x0, y0, width, y1 - y0) +
           "<title>" + escape(title) + "</title></rect>\n";
}

// A step of the time axis that gives at most eight ticks.
std::int64_t tickStep(std::int64_t span) {
    static constexpr std::int64_t kSteps[] = {
        1,        2,        5,        10,        20,       50,      100,     200,
        500,      1000,     2000,     5000,      10000,    15000,   30000,   60000,
        120000,   300000,   600000,   900000,    1800000,  3600000, 7200000, 10800000,
        21600000, 43200000, 86400000, 172800000, 604800000};
    for (const std::int64_t step : kSteps) {
        if (span / step <= 8) {
            return step;
        }
    }
    return (span / 8 / kMsPerDay + 1) * kMsPerDay;
}

std::string tickLabel(UnixMs t, std::int64_t step) {
    const std::string iso = isoTime(t);  // YYYY-MM-DDTHH:MM:SS.mmmZ
    if (step >= kMsPerDay) {
        return iso.substr(0, 10);
    }
    return step < 1000 ? iso.substr(11, 12) : iso.substr(11, 8);
}

std::string timeAxis(const Envelope& envelope) {
    std::string out;
    const std::int64_t step = tickStep(envelope.end - envelope.start);
    UnixMs first = dayStart(envelope.start);
    first += (envelope.start - first + step - 1) / step * step;
    for (UnixMs t = first; t <= envelope.end; t += step) {
        const double x = xOf(envelope, t);
        out += format("<line class=\"tick\" x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\"/>\n", x,
                      x, kTop, kBottom + 4);
        out += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", x,
                      kBottom + 17, tickLabel(t, step).c_str());
    }
    out += format("<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", kLeft, kBottom + 34,
                  isoTime(envelope.start).c_str());
    out += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s (UTC)</text>\n", kRight,
                  kBottom + 34, isoTime(envelope.end).c_str());
    return out;
}

struct Scale {
    double low;
    double high;
    [[nodiscard]] double yOf(double v) const {
        return kBottom - (kBottom - kTop) * (v - low) / (high - low);
    }
};

Scale scaleOf(const std::vector<Column>& columns) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (const Column& c : columns) {
        if (c.any) {
            low = any ? std::min(low, static_cast<double>(c.min)) : c.min;
            high = any ? std::max(high, static_cast<double>(c.max)) : c.max;
            any = true;
        }
    }
    if (high - low < 2) {
        low -= 1;
        high += 1;
    }
    return {low, high};
}

// One vertical stroke per column from its minimum to its maximum, reaching
// to the column before where that has samples too, so that the strokes join
// into a trace and a column of one value still shows.
std::string trace(const Envelope& envelope, const std::vector<Column>& columns,
                  const Scale& scale) {
    std::string path;
    const double step = (kRight - kLeft) / envelope.columns;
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
        const double x = kLeft + step * (static_cast<double>(i) + 0.5);
        path += format("M%.1f %.1fV%.1f", x, scale.yOf(high) - 0.5, scale.yOf(low) + 0.5);
    }
    return "<path class=\"trace\" d=\"" + path + "\"/>\n";
}

// Written piece by piece, so that a recording of a million gaps needs no
// page of them in memory.
void writeMarks(const Summary& summary, const Envelope& envelope, std::int32_t channel, Sink& out) {
    summary.gaps.forEach([&](const SeamRecord& gap) {
        out.write(rect("gap", xOf(envelope, gap.start), xOf(envelope, gap.start + gap.durationMs),
                       kTop, kBottom,
                       "gap after block " + std::to_string(gap.afterBlock) + ": " +
                           std::to_string(gap.durationMs) + " ms from " + isoTime(gap.start)));
    });
    summary.damage.forEach([&](const Damage& d) {
        const std::string title =
            "damaged block " + std::to_string(d.block) + " at offset " + std::to_string(d.offset);
        // Where it lies in time: from the samples before it to the block
        // after it, as far as they are known.
        const UnixMs from = d.before.value_or(envelope.start);
        const UnixMs to = d.after.value_or(envelope.end);
        out.write(rect("damage", xOf(envelope, from), xOf(envelope, to), kTop, kBottom, title));
    });
    summary.forEachAlarm([&](const AlarmRun& alarm) {
        if (alarm.channel == channel) {
            out.write(rect("alarm", xOf(envelope, alarm.start), xOf(envelope, alarm.end),
                           kBottom - 6, kBottom,
                           "alarm, blocks " + std::to_string(alarm.firstBlock) + " to " +
                               std::to_string(alarm.lastBlock)));
        }
    });
}

void writePlot(const Summary& summary, const Envelope& envelope, std::int32_t channel, Sink& out) {
    const std::vector<Column>& columns = envelope.channels[static_cast<std::size_t>(channel - 1)];
    const Scale scale = scaleOf(columns);
    out.write(
        format("<figure><figcaption>Channel %d</figcaption>\n"
               "<svg class=\"plot\" data-channel=\"%d\" viewBox=\"0 0 %.0f %.0f\" role=\"img\">\n",
               channel, channel, kWidth, kHeight));
    out.write(
        format("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n",
               kLeft, kTop, kRight - kLeft, kBottom - kTop));
    out.write(timeAxis(envelope));
    writeMarks(summary, envelope, channel, out);
    out.write(trace(envelope, columns, scale));
    for (const double v : {scale.low, scale.high}) {
        out.write(format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n", kLeft - 6,
                         scale.yOf(v) + 4, v));
    }
    out.write("</svg></figure>\n");
}

void writeBlockTable(const Summary& summary, Sink& out) {
    out.write(
        "<table><thead><tr><th>block</th><th>offset</th><th>size</th><th>start (UTC)</th>"
        "<th>samples</th><th>status</th><th>alarms</th></tr></thead><tbody>\n");
    summary.blocks.forEach([&](const BlockLine& b) {
        const std::string alarms = alarmList(b, summary.header->numChannels);
        out.write("<tr><td>" + std::to_string(b.block) + "</td><td>" + std::to_string(b.offset) +
                  "</td><td>" + std::to_string(b.size) + "</td><td>" + isoTime(b.start) +
                  "</td><td>" + std::to_string(b.samplesPerChannel) + "</td><td>" +
                  rec2txt::statusStateName(rec2txt::statusStateOf(b.statusFlags)) + "</td><td>" +
                  alarms + "</td></tr>\n");
    });
    out.write("</tbody></table>\n");
}

// Text written through it arrives escaped for HTML.
class EscapingSink final : public Sink {
  public:
    explicit EscapingSink(Sink& out) : out_(out) {}
    void write(std::string_view bytes) override { out_.write(escape(std::string(bytes))); }

  private:
    Sink& out_;
};

}  // namespace

void writeHtmlPage(const Summary& summary, const Envelope& envelope, Sink& out) {
    const std::string title = escape(summary.path);
    out.write("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" + title +
              "</title>\n<style>" + kStyle + "</style></head>\n<body>\n<h1>" + title + "</h1>\n");
    out.write("<section id=\"summary\"><h2>Summary</h2><pre>");
    EscapingSink escaped(out);
    writeTextReport(summary, {false}, escaped);
    out.write("</pre></section>\n");
    out.write(
        "<section id=\"plots\"><h2>Channels</h2>\n<p class=\"legend\">"
        "<span style=\"background:#bbb\">gap</span>"
        "<span style=\"background:#f08a8b\">damage</span>"
        "<span style=\"background:#ff9f1c\">alarm</span> min/max envelope, "
        "time in UTC</p>\n");
    for (std::int32_t c = 1; c <= summary.header->numChannels; ++c) {
        writePlot(summary, envelope, c, out);
    }
    out.write("</section>\n<section id=\"blocks\"><h2>Blocks</h2>\n");
    writeBlockTable(summary, out);
    out.write("</section>\n</body></html>\n");
}

}  // namespace rectool
