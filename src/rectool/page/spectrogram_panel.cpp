/*
 * Builds one channel's spectrogram as HTML: a row with a log frequency axis, an empty canvas and a
 * note, and separately a script element holding the cell values in base64. The page's script joins
 * the two by data-channel, decodes the bytes and paints the canvas. Both take the colour range
 * from the same low and high, so spectra the script computes anew from samples land on the same
 * scale as the embedded ones. Without a spectrogram both yield nothing.
 */
#include "rectool/page/spectrogram_panel.h"

#include <algorithm>
#include <cmath>

#include "rectool/page/html_text.h"

namespace rectool {

namespace {

// Shared by the axis and the canvas, so that a tick's y matches the canvas row of its frequency.
constexpr double kHeight = 90;

std::string hertz(double f) {
    return f >= 1 ? format("%.0f", f) : format("%g", f);
}

// Ticks at the powers of ten between the axis's ends, and at 2 and 5
// times them where it spans less than two decades.
std::string frequencyTicks(const SpectrogramShape& shape) {
    const double low = shape.lowHz();
    const double high = shape.highHz();
    const double span = std::log(high / low);
    const bool fine = std::log10(high / low) < 2;
    std::string out;
    // Starts at the power of ten at or below low, so an axis from 3 Hz still gets its tick at 5.
    for (double decade = std::pow(10.0, std::floor(std::log10(low))); decade <= high;
         decade *= 10) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            if (factor > 1 && !fine) {
                continue;
            }
            const double f = decade * factor;
            // The 0.1 % of slack keeps a tick that rounding puts just outside an end.
            if (f < low * 0.999 || f > high * 1.001) {
                continue;
            }
            // Low lies at the bottom and high at the top: from 1 to 100 Hz, 10 Hz gets y 45. The
            // baseline goes 4 lower to centre the text, clamped so that the end labels stay inside
            // the axis.
            const double y = kHeight - kHeight * std::log(f / low) / span;
            out += format("<text x=\"58\" y=\"%.1f\">%s</text>", std::clamp(y + 4, 9.0, kHeight),
                          hertz(f).c_str());
        }
    }
    return out;
}

std::string gradient() {
    std::string stops;
    for (const char* color : kSpectrogramColors) {
        stops += (stops.empty() ? "" : ", ") + std::string(color);
    }
    return "linear-gradient(to right, " + stops + ")";
}

std::string windowWords(const SpectrogramShape& shape) {
    const double seconds = shape.length * shape.msPerSample / 1000.0;
    return format("windows of %d samples (%g s), %g to %g Hz", shape.length, seconds, shape.lowHz(),
                  shape.highHz());
}

}  // namespace

std::string spectrogramPanel(const PagePlots& plots, const ChannelPlot& plot) {
    if (!plots.spectrogram || !plot.spectrogram) {
        return {};
    }
    const SpectrogramShape& shape = *plots.spectrogram;
    const Spectrogram& s = *plot.spectrogram;
    std::string out = format(
        "<div class=\"spectrogram-row\" data-channel=\"%d\" data-low-hz=\"%g\" data-high-hz=\"%g\" "
        "data-length=\"%d\" data-rows=\"%d\" data-low-db=\"%g\" data-high-db=\"%g\">\n",
        plot.channel, shape.lowHz(), shape.highHz(), shape.length, shape.rows, s.low, s.high);
    out += format(
        "<svg class=\"faxis\" viewBox=\"0 0 64 %.0f\" width=\"64\" height=\"%.0f\">"
        "<text class=\"unit\" transform=\"rotate(-90)\" x=\"%.0f\" y=\"12\">Hz</text>"
        "<g class=\"fticks\">",
        kHeight, kHeight, -kHeight / 2);
    out += frequencyTicks(shape) + "</g></svg>\n<div class=\"spectrogram-area\">";
    out += format("<canvas class=\"spectrogram\" height=\"%.0f\"></canvas>", kHeight);
    // This branch closes both divs itself and leaves out the spectrogram-note span, which the
    // script therefore tests for before writing to it.
    if (!s.any) {
        const char* none = "No spectrum: no stretch of samples holds 16 or more; ";
        return out + "<p class=\"spectrogram-info\">" + none + windowWords(shape) +
               "</p></div>\n</div>\n";
    }
    out +=
        "<p class=\"spectrogram-info\"><span class=\"colorbar\" style=\"background: " + gradient() +
        "\"></span> " +
        format(
            "<span class=\"dblow\">%g</span> to <span class=\"dbhigh\">%g</span> dB of "
            "counts²/Hz; ",
            s.low, s.high) +
        windowWords(shape) +
        "; <span class=\"spectrogram-note\">the whole span</span>"
        "<noscript>; drawn by the page's script</noscript></p>";
    return out + "</div>\n</div>\n";
}

void writeSpectrogramData(const ChannelPlot& plot, Sink& out) {
    if (!plot.spectrogram) {
        return;
    }
    const Spectrogram& s = *plot.spectrogram;
    std::vector<std::uint8_t> codes(s.db.size());
    const double span = s.high - s.low;
    for (std::size_t i = 0; i < s.db.size(); ++i) {
        const float db = s.db[i];
        // Code 0 is the palette's transparent entry, so cells without a window stay unpainted.
        if (std::isnan(db)) {
            codes[i] = 0;
            continue;
        }
        // Infinite values, such as the dB of zero power, take the lowest colour instead of
        // counting as missing. With a range of -20 to 60, 20 dB gives 0.5 and so code 128.
        const double at = std::isfinite(db) ? std::clamp((db - s.low) / span, 0.0, 1.0) : 0.0;
        codes[i] = static_cast<std::uint8_t>(1 + std::lround(at * 254));
    }
    out.write(format(
        "<script type=\"application/octet-stream\" class=\"spectrogram\" data-channel=\"%d\" "
        "data-columns=\"%d\">",
        plot.channel, s.columns));
    writeBase64(codes, out);
    out.write("</script>\n");
}

}  // namespace rectool
