/*
 * Writes one recording's summary to a sink as an HTML page, front to back: head and style,
 * summary, plots, block table, script. The path is escaped once, for both title and heading.
 */
#include "rectool/html_page.h"

#include "rectool/html_text.h"
#include "rectool/page_marks.h"
#include "rectool/page_plots.h"
#include "rectool/page_style.h"
#include "rectool/page_summary.h"

namespace rectool {

void writeHtmlPage(const Summary& summary, std::span<const Envelope> levels, Sink& out) {
    const std::string title = escape(summary.path);
    out.write(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        title + "</title>\n<style>" + kPageStyle + "</style></head>\n<body>\n<h1>" + title +
        "</h1>\n");
    // Reads levels[0] unchecked, so levels must not be empty. Summary and plots get the same
    // marks, which keeps the two in step.
    const PlotMarks marks = plotMarks(summary, levels[0]);
    writeSummary(summary, marks, out);
    writePlots(summary, levels, marks, out);
    writeBlockTable(summary, out);
    out.write(std::string("<script>") + kPageScript + "</script>\n</body></html>\n");
}

}  // namespace rectool
