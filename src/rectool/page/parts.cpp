/*
 * Builds the HTML pieces that a page's summary is put together from: the banner, the table of
 * figures, and list items that link to marks in the plots. The banner goes straight to the sink,
 * while the other pieces are returned or appended as strings. The links hold only as long as they
 * spell their targets as the plots spell their ids. FindingList keeps its place from call to call,
 * so findings are added in the order of their numbers, with finish after the last.
 */
#include "rectool/page/parts.h"

#include <algorithm>

#include "rectool/output/channel_name.h"
#include "rectool/page/html_text.h"

namespace rectool {

// Zero takes the plural: "0 gaps".
std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void fieldRow(std::string& out, const std::string& name, const std::string& value) {
    out += "<tr><th>" + escape(name) + "</th><td>" + escape(value) + "</td></tr>\n";
}

void writeBannerOf(const std::vector<std::string>& damage, const std::vector<std::string>& findings,
                   Sink& out) {
    std::string words;
    // Damage is joined first, so the words run in the same order of weight that picks the heading
    // below.
    for (const auto& list : {damage, findings}) {
        for (const std::string& item : list) {
            words += (words.empty() ? "" : ", ") + item;
        }
    }
    const char* kind = !damage.empty() ? "damaged" : !findings.empty() ? "findings" : "clean";
    const char* heading = !damage.empty() ? "Damaged" : !findings.empty() ? "Findings" : "Clean";
    if (words.empty()) {
        words = "no gaps, overlaps, damage, alarms or samples at full scale";
    }
    out.write(format("<p class=\"banner %s\" id=\"status\"><strong>%s</strong>: ", kind, heading) +
              escape(words) + ".</p>\n");
}

std::string channelTable(const std::vector<ChannelFigures>& channels, const PagePlots& plots,
                         const PageOptions& options, const std::vector<std::string>& names) {
    std::string out = std::string("<table class=\"figures\"><caption>") +
                      (options.window ? "Channels in the window (counts)" : "Channels (counts)") +
                      "</caption>\n<tr><th>channel</th><th>samples</th><th>min</th><th>max</th>"
                      "<th>mean</th><th>rms</th><th>full scale</th></tr>\n";
    for (const ChannelFigures& c : channels) {
        // A channel without a plot gets no row, since its link to #channel-N would lead nowhere.
        const bool drawn =
            std::any_of(plots.channels.begin(), plots.channels.end(),
                        [&](const ChannelPlot& plot) { return plot.channel == c.channel; });
        if (!drawn) {
            continue;
        }
        out += format("<tr><th><a href=\"#channel-%d\">%s</a></th>", c.channel,
                      escape(nameIn(names, c.channel)).c_str());
        // Without samples there is no least, greatest or mean value to show, so dashes stand in
        // and mean() and rms() are not called.
        if (c.samples == 0) {
            out += "<td>0</td><td>-</td><td>-</td><td>-</td><td>-</td><td>0</td></tr>\n";
            continue;
        }
        out += format("<td>%llu</td><td>%d</td><td>%d</td><td>%.3f</td><td>%.3f</td>",
                      static_cast<unsigned long long>(c.samples), c.min, c.max, c.mean(), c.rms());
        out += format("<td%s>%llu</td></tr>\n", c.fullScale > 0 ? " class=\"hot\"" : "",
                      static_cast<unsigned long long>(c.fullScale));
    }
    return out + "</table>\n";
}

void FindingList::add(const std::string& text, rec2txt::UnixMs from, rec2txt::UnixMs to) {
    // Numbers start at 0 and go on counting past the limit: after 103 findings, 0 to 99 are listed
    // and finish reports 3 more.
    const std::uint64_t number = seen_++;
    if (number >= kListed) {
        return;
    }
    // The cursor only moves forward, so the marks' number ranges must ascend. With marks covering
    // 0 to 2 and 3 to 3, findings 0, 1 and 2 link to mark 0, and finding 3 steps on to mark 1.
    while (mark_ < marks_.size() && number >= marks_[mark_].first + marks_[mark_].count) {
        ++mark_;
    }
    out_ += format("<li class=\"%s\">", cls_);
    // A finding outside the plots has no mark.
    if (mark_ < marks_.size() && number >= marks_[mark_].first) {
        // The target is the prefix and the mark's index, as markRects numbers its ids. The times
        // are the finding's own, not the mark's, and the page script zooms to them.
        out_ += format("<a href=\"#%s%zu\" data-from=\"%lld\" data-to=\"%lld\">", prefix_.c_str(),
                       mark_, static_cast<long long>(from), static_cast<long long>(to)) +
                escape(text) + "</a>";
    } else {
        out_ += escape(text);
    }
    out_ += "</li>\n";
}

void FindingList::finish(const char* what) {
    if (seen_ > kListed) {
        out_ += format("<li>and %llu more %s (see rectool info)</li>\n",
                       static_cast<unsigned long long>(seen_ - kListed), what);
    }
}

std::string statusFindingItem(const rec2txt::StatusRun& run, const std::string& words) {
    return format(
               "<li class=\"status\"><a href=\"#status-band\" data-from=\"%lld\" "
               "data-to=\"%lld\">",
               static_cast<long long>(run.start), static_cast<long long>(run.end)) +
           words + "</a></li>\n";
}

std::string moreStatusRuns(std::size_t more) {
    return format("<li>and %zu more runs of status bits</li>\n", more);
}

std::string clipFindings(const std::vector<ChannelFigures>& channels, const PlotMarks& marks) {
    std::string out;
    for (const ChannelFigures& c : channels) {
        if (c.fullScale == 0) {
            continue;
        }
        // Channels count from 1 and the mark lists from 0, so channel 1 reads entry 0.
        const auto k = static_cast<std::size_t>(c.channel - 1);
        const std::vector<Mark>& high = marks.clipHigh[k];
        const std::vector<Mark>& low = marks.clipLow[k];
        // On equal start times the high mark wins.
        const bool highFirst = !high.empty() && (low.empty() || high[0].from <= low[0].from);
        const std::string text = nameIn(marks.names, c.channel) + ": " +
                                 plural(c.fullScale, "sample", "samples") + " at full scale";
        // Samples at full scale may have no mark here, and the line then stands without a link.
        if (high.empty() && low.empty()) {
            out += "<li class=\"clip\">" + text + "</li>\n";
            continue;
        }
        const Mark& mark = highFirst ? high[0] : low[0];
        out += format(
                   "<li class=\"clip\"><a href=\"#c%d-clip%s-0\" data-from=\"%lld\" "
                   "data-to=\"%lld\">",
                   c.channel, highFirst ? "high" : "low", static_cast<long long>(mark.from),
                   static_cast<long long>(mark.to)) +
               text + "</a></li>\n";
    }
    return out;
}

}  // namespace rectool
