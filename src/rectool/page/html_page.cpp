#include "rectool/page/html_page.h"

#include "rectool/output/messages.h"
#include "rectool/page/coverage_bars.h"
#include "rectool/page/html_text.h"
#include "rectool/page/marks.h"
#include "rectool/page/plots.h"
#include "rectool/page/station_section.h"
#include "rectool/page/style.h"
#include "rectool/page/summary_section.h"
#include "rectool/page/timeline_marks.h"
#include "rectool/page/timeline_summary_section.h"

namespace rectool {

void writeHtmlPage(const Summary& summary, std::span<const Envelope> levels, Sink& out,
                   const StationMetadata* station) {
    const std::string title = escape(stationTitle(station) + summary.path);
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title + "</title>\n<style>" + kPageStyle + "</style></head>\n<body>\n<h1>" + title +
        "</h1>\n");
    const PlotMarks marks =
        plotMarks(summary, levels[0], channelNames(station, summary.header->numChannels));
    writeSummary(summary, marks, stationTable(station), out);
    writePlots(summary, levels, marks, marks.names, out);
    writeBlockTable(summary, out);
    out.write(std::string("<script>") + kPageScript + "</script>\n</body></html>\n");
}

void writeTimelinePage(const Coverage& coverage, const TimelineTracks& tracks,
                       const std::vector<LeftOutRecording>& leftOut,
                       std::span<const Envelope> levels, Sink& out,
                       const StationMetadata* station) {
    const std::vector<CoveredRecording>& recordings = coverage.recordings;
    const std::string title =
        escape(joined(stationTitle(station), std::to_string(recordings.size()),
                      " recordings: ", recordings.front().path, " to ", recordings.back().path));
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title + "</title>\n<style>" + kPageStyle + kTimelineStyle +
        "</style></head>\n<body>\n<h1>" + title + "</h1>\n");
    const PlotMarks marks = timelineMarks(coverage, tracks, levels[0],
                                          channelNames(station, coverage.header.numChannels));
    writeTimelineSummary(coverage, tracks, leftOut, marks, stationTable(station), out);
    writeCoverageBars(coverage, tracks, marks, leftOut, out);
    writePlots(coverage.header.numChannels, coverage.header.msPerSample,
               statusBand(tracks.statusRuns, levels[0]), levels, marks, marks.names, out);
    writeRecordingTables(coverage, leftOut, out);
    out.write(std::string("<script>") + kPageScript + "</script>\n<script>" + kTimelineScript +
              "</script>\n</body></html>\n");
}

}  // namespace rectool
