/*
 * Writes whole HTML pages into a Sink, front to back, for one recording or for a timeline of
 * several, each either full or with the day plot alone. The full pages work out two sets of marks
 * first, merged ones for the drawn plots and the summary, and exact ones for the plots and the day
 * plot. Both day plot pages share one writer and use exact marks only. Nothing is buffered or
 * revisited, so the order of the calls is the order of the page, with the head first and the
 * scripts last.
 */
#include "rectool/page/html_page.h"

#include "rec2txt/iso_time.h"
#include "rectool/output/messages.h"
#include "rectool/page/coverage_bars.h"
#include "rectool/page/day_plot.h"
#include "rectool/page/html_text.h"
#include "rectool/page/marks.h"
#include "rectool/page/plots.h"
#include "rectool/page/scripts.h"
#include "rectool/page/station_section.h"
#include "rectool/page/style.h"
#include "rectool/page/summary_section.h"
#include "rectool/page/timeline_marks.h"
#include "rectool/page/timeline_summary_section.h"

namespace rectool {

namespace {

// The title goes into the markup as it stands, twice, so callers must pass it already escaped.
// extraStyle follows the page's style so that its rules win over equally specific ones, and is ""
// where there is none.
void writeHead(const std::string& title, const char* extraStyle, Sink& out) {
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title + "</title>\n<style>" + kPageStyle + extraStyle + "</style></head>\n<body>\n<h1>" +
        title + "</h1>\n");
}

// Both the link to the day plot and the section itself depend on this one test, so that neither
// appears without the other. A span of exactly 21,600,000 ms, six hours, already counts.
bool hasDayPlot(const PagePlots& plots, const PageOptions& options) {
    return options.dayPlot && plots.any && plots.end - plots.start >= kDayPlotFromMs;
}

// What a page of a window is of, and the links to the sections of a long page.
void writeLead(const PagePlots& plots, const PageOptions& options, Sink& out) {
    if (options.window) {
        const std::string words = plots.any ? "The samples of the window, from " +
                                                  rec2txt::isoTime(plots.start) + " to " +
                                                  rec2txt::isoTime(plots.end) + " (UTC)"
                                            : std::string("No samples in the window");
        out.write("<p class=\"window\">" + words +
                  "; the tables and findings are of the whole of the recordings.</p>\n");
    }
    if (hasDayPlot(plots, options)) {
        out.write(
            "<p class=\"sections\"><a href=\"#plots\">Channels</a> · <a href=\"#dayplot\">Day "
            "plot</a></p>\n");
    }
}

// kDayPlotScript reads window.rectoolPage and the day plot section the moment it runs, and returns
// at once if either is missing. The scripts therefore keep this order and come after all the
// sections. This also closes the document, so nothing may be written after it.
void writeScripts(bool timeline, Sink& out) {
    out.write(std::string("<script>") + kPageScript + "</script>\n<script>" + kSpectrogramScript +
              "</script>\n<script>" + kDayPlotScript + "</script>\n");
    if (timeline) {
        out.write(std::string("<script>") + kTimelineScript + "</script>\n");
    }
    out.write("</body></html>\n");
}

// Needs at least one recording, since front() and back() are read without a check. The joined text
// is escaped as a whole, paths included, so the result can go straight to writeHead.
std::string timelineTitle(const Coverage& coverage, const StationMetadata* station) {
    const std::vector<CoveredRecording>& recordings = coverage.recordings;
    return escape(joined(stationTitle(station), std::to_string(recordings.size()),
                         " recordings: ", recordings.front().path, " to ", recordings.back().path));
}

void writeDayPlotOnly(const std::string& title, const PagePlots& plots, const PlotMarks& exact,
                      const PageOptions& options, Sink& out) {
    writeHead(title + " · day plot", "", out);
    // With dayPlot false, hasDayPlot is false too, so the lead keeps its sentence about the window
    // but drops the links to sections. The values are positional and must follow the order of
    // PageOptions's fields.
    writeLead(plots, PageOptions{options.scale, false, 0, false, options.window, ""}, out);
    writePageData(plots, options, out);
    if (!plots.any) {
        out.write("<p class=\"nosamples\">No samples to plot.</p>\n");
    }
    // Written without asking hasDayPlot, so a page of the day plot alone has one even for a span
    // under six hours.
    writeDayPlot(plots, exact, options, out);
    for (const ChannelPlot& plot : plots.channels) {
        writeTraceData(plots, plot, out);
    }
    writeScripts(false, out);
}

}  // namespace

void writeHtmlPage(const Summary& summary, const PagePlots& plots, const PageOptions& options,
                   Sink& out, const StationMetadata* station) {
    writeHead(escape(stationTitle(station) + summary.path), "", out);
    const std::vector<std::string> names = channelNames(station, summary.header->numChannels);
    // The overview marks serve the summary and the plots, whose links count on findings merged in
    // log order. The exact ones below keep findings apart for the day plot and the zoom.
    const PlotMarks marks = plotMarks(summary, plots, names);
    const PlotMarks exact = plotMarks(summary, plots, names, MarkDetail::exact);
    writeSummary(summary, marks, plots, options, stationTable(station), out);
    writeLead(plots, options, out);
    writePageData(plots, options, out);
    writePlots(plots, marks, exact, options, out);
    if (hasDayPlot(plots, options)) {
        writeDayPlot(plots, exact, options, out);
    }
    writeBlockTable(summary, out);
    writeScripts(false, out);
}

void writeTimelinePage(const Coverage& coverage, const TimelineTracks& tracks,
                       const std::vector<LeftOutRecording>& leftOut, const PagePlots& plots,
                       const PageOptions& options, Sink& out, const StationMetadata* station) {
    // The timeline page needs its own style here and its own script at the end; writeScripts(true)
    // adds that script after the shared ones.
    writeHead(timelineTitle(coverage, station), kTimelineStyle, out);
    const std::vector<std::string> names = channelNames(station, coverage.header.numChannels);
    const PlotMarks marks = timelineMarks(coverage, tracks, plots, names);
    const PlotMarks exact = timelineMarks(coverage, tracks, plots, names, MarkDetail::exact);
    writeTimelineSummary(coverage, tracks, leftOut, marks, plots, options, stationTable(station),
                         out);
    writeLead(plots, options, out);
    writeCoverageBars(coverage, tracks, marks, leftOut, out);
    writePageData(plots, options, out);
    writePlots(plots, marks, exact, options, out);
    if (hasDayPlot(plots, options)) {
        writeDayPlot(plots, exact, options, out);
    }
    writeRecordingTables(coverage, leftOut, out);
    writeScripts(true, out);
}

void writeDayPlotPage(const Summary& summary, const PagePlots& plots, const PageOptions& options,
                      Sink& out, const StationMetadata* station) {
    // The title is escaped here because writeDayPlotOnly takes it as finished markup.
    writeDayPlotOnly(escape(stationTitle(station) + summary.path), plots,
                     plotMarks(summary, plots, channelNames(station, summary.header->numChannels),
                               MarkDetail::exact),
                     options, out);
}

void writeTimelineDayPlotPage(const Coverage& coverage, const TimelineTracks& tracks,
                              const PagePlots& plots, const PageOptions& options, Sink& out,
                              const StationMetadata* station) {
    writeDayPlotOnly(
        timelineTitle(coverage, station), plots,
        timelineMarks(coverage, tracks, plots, channelNames(station, coverage.header.numChannels),
                      MarkDetail::exact),
        options, out);
}

}  // namespace rectool
