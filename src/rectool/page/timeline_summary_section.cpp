/*
 * Renders the upper part of a merged timeline's page as HTML: the banner, the summary section and
 * the section of recordings and stretches. The helpers reduce the coverage and the tracks to
 * counts or build strings of markup, and the two functions at the end write the results to the
 * sink in page order. Findings with a place on the plots go through a FindingList made with the
 * marks of their kind, while the others become plain list items. Long lists and tables are cut at
 * a limit, and a last line gives the number left over.
 */
#include "rectool/page/timeline_summary_section.h"

#include <tuple>

#include "rec2txt/iso_time.h"
#include "rectool/output/duration_text.h"
#include "rectool/output/messages.h"
#include "rectool/page/html_text.h"
#include "rectool/page/parts.h"
#include "rectool/page/timeline_marks.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// Adds up channel samples, not instants: channels with 2, 0 and 5 samples at full scale give 7,
// even if some of them fell at the same time.
std::uint64_t fullScaleSamples(const Coverage& coverage) {
    std::uint64_t n = 0;
    for (const ChannelFigures& c : coverage.channels) {
        n += c.fullScale;
    }
    return n;
}

// Each channel has a log of its own, so an alarm on in two channels at once counts as two runs.
std::size_t alarmRuns(const TimelineTracks& tracks) {
    std::size_t n = 0;
    for (const RecordLog<AlarmRun>& log : tracks.alarms) {
        n += log.size();
    }
    return n;
}

std::size_t unclearStatusRuns(const TimelineTracks& tracks) {
    std::size_t n = 0;
    // Clear runs are passed over, so the size of the log would be too high: clear, not clear,
    // clear gives 1.
    tracks.statusRuns.forEach(
        [&](const StatusRun& run) { n += run.state == rec2txt::StatusState::clear ? 0U : 1U; });
    return n;
}

// Counts recordings, not bytes: trailing bytes of 0, 12 and 700 give 2.
std::size_t recordingsWithTrailingBytes(const Coverage& coverage) {
    std::size_t n = 0;
    for (const CoveredRecording& r : coverage.recordings) {
        n += r.trailingBytes > 0 ? 1U : 0U;
    }
    return n;
}

// Sorts the counts into two lists, one for data that is damaged or missing and one for what was
// found in the data, and leaves the verdict to writeBannerOf. A kind with a count of zero adds no
// entry, so a list stays empty when nothing of its sort occurred.
void writeBanner(const Coverage& coverage, const TimelineTracks& tracks, Sink& out) {
    std::vector<std::string> damage;
    const auto count = [](std::vector<std::string>& list, std::uint64_t n, const char* one,
                          const char* many) {
        if (n > 0) {
            list.push_back(plural(n, one, many));
        }
    };
    count(damage, coverage.damage.size(), "damaged block", "damaged blocks");
    count(damage, recordingsWithTrailingBytes(coverage),
          "recording with bytes after its last block",
          "recordings with bytes after their last blocks");
    count(damage, coverage.leftOut, "recording left out", "recordings left out");
    std::vector<std::string> findings;
    // This has no number to show, so it goes into the list without the count helper.
    if (!coverage.firstSample()) {
        findings.emplace_back("no samples");
    }
    count(findings, coverage.gaps.size(), "gap", "gaps");
    count(findings, coverage.overlaps.size(), "overlap", "overlaps");
    // Written out by hand because the entry carries the largest step as well as the count.
    if (!coverage.timeSteps.empty()) {
        findings.push_back(plural(coverage.timeSteps.size(), "time step", "time steps") +
                           " (largest " + std::to_string(coverage.largestTimeStepMs) + " ms)");
    }
    count(findings, alarmRuns(tracks), "alarm run", "alarm runs");
    count(findings, fullScaleSamples(coverage), "sample at full scale", "samples at full scale");
    count(findings, unclearStatusRuns(tracks), "run of a status bit", "runs of status bits");
    writeBannerOf(damage, findings, out);
}

std::string timelineTable(const Coverage& coverage) {
    const rec2txt::FileHeader& h = coverage.header;
    std::string out = "<table class=\"fields\"><caption>Timeline</caption>\n";
    // With 5 recordings read and 2 left out the cell reads "5, and 2 left out"; with none left out
    // it is the bare number.
    fieldRow(out, "recordings",
             std::to_string(coverage.recordings.size()) +
                 (coverage.leftOut > 0 ? ", and " + std::to_string(coverage.leftOut) + " left out"
                                       : std::string()));
    fieldRow(out, "numChannels", std::to_string(h.numChannels));
    fieldRow(out, "sampleRate", std::to_string(h.sampleRate) + " samples per second per channel");
    // lastSample() is dereferenced on the strength of firstSample() alone, so the coverage has to
    // set both or neither. Without samples, one row saying "none" stands in for the rows on times
    // and coverage.
    if (const auto first = coverage.firstSample()) {
        fieldRow(out, "first sample", isoTime(*first));
        fieldRow(out, "last sample", isoTime(*coverage.lastSample()));
        fieldRow(out, "span", durationText(coverage.spanMs()));
        fieldRow(
            out, "covered",
            durationText(coverage.coveredMs()) + format(" (%.1f %%)", coverage.coveredPercent()));
    } else {
        fieldRow(out, "first sample", "none");
    }
    fieldRow(out, "stretches", std::to_string(coverage.stretches.size()));
    fieldRow(out, "gaps", std::to_string(coverage.gaps.size()));
    fieldRow(out, "overlaps", std::to_string(coverage.overlaps.size()));
    // Unlike gaps and overlaps, which show a 0, this row is dropped when there are no steps.
    if (!coverage.timeSteps.empty()) {
        fieldRow(out, "time steps",
                 std::to_string(coverage.timeSteps.size()) + ", largest " +
                     std::to_string(coverage.largestTimeStepMs) + " ms");
    }
    fieldRow(out, "samples/channel", std::to_string(coverage.samplesPerChannel()));
    return out + "</table>\n";
}

// The findings of a kind past the listed ones are counted.
template <typename Each>
void listLines(std::string& out, std::size_t total, const char* what, Each each) {
    // each(i) is called just for the items shown, and its text is escaped here, so callers pass
    // plain text.
    for (std::size_t i = 0; i < total && i < kListed; ++i) {
        out += "<li class=\"damage\">" + escape(each(i)) + "</li>\n";
    }
    // For a total of kListed + 3 the loop writes kListed items and this line says "and 3 more".
    if (total > kListed) {
        out += format("<li>and %zu more %s</li>\n", total - kListed, what);
    }
}

// Damaged blocks have marks on the plots and go through a FindingList. Trailing bytes and left out
// recordings have none, so they follow as plain lines.
void damageFindings(std::string& out, const Coverage& coverage,
                    const std::vector<LeftOutRecording>& leftOut, const PlotMarks& marks) {
    {
        // The inner scope ends this list before the plain lines are appended to the same string.
        FindingList list(out, "damage", marks.damage, "damage-");
        coverage.damage.forEach([&](const FileDamage& d) {
            const auto [from, to] = damageExtent(coverage, d, marks.space);
            list.add(damageText(coverage, d), from, to);
        });
        list.finish("damaged blocks");
    }
    // Collected first because listLines needs the total and access by index. The pointers refer
    // into coverage.recordings, which stays unchanged during the call.
    std::vector<const CoveredRecording*> trailing;
    for (const CoveredRecording& r : coverage.recordings) {
        if (r.trailingBytes > 0) {
            trailing.push_back(&r);
        }
    }
    listLines(
        out, trailing.size(), "recordings with bytes after their last blocks", [&](std::size_t i) {
            return trailing[i]->path + ": " + plural(trailing[i]->trailingBytes, "byte", "bytes") +
                   " after the last whole block";
        });
    listLines(out, leftOut.size(), "recordings left out",
              [&](std::size_t i) { return leftOut[i].path + ": left out: " + leftOut[i].why; });
}

std::string findingsList(const Coverage& coverage, const TimelineTracks& tracks,
                         const std::vector<LeftOutRecording>& leftOut, const PlotMarks& marks) {
    std::string out = "<div class=\"findings\"><h3>Findings</h3><ul>\n";
    // Measured after the opening tags, so that the comparison near the end can tell whether
    // anything was appended.
    const std::size_t start = out.size();
    damageFindings(out, coverage, leftOut, marks);
    // Gaps and overlaps share a record type and a wording, so one loop serves both. The tuples
    // hold pointers because an initializer list would otherwise copy the logs and the marks.
    for (const auto& [cls, log, kindMarks, what] :
         {std::tuple{"gap", &coverage.gaps, &marks.gaps, "gaps"},
          std::tuple{"overlap", &coverage.overlaps, &marks.overlaps, "overlaps"}}) {
        FindingList list(out, cls, *kindMarks, joined(cls, "-"));
        log->forEach([&](const CoverageSeam& s) {
            // The end is worked out from the duration: a seam at 10000 lasting 2500 ms is added as
            // 10000 to 12500.
            list.add(seamText(coverage, s), s.seam.start, s.seam.start + s.seam.durationMs);
        });
        list.finish(what);
    }
    // The bound comes from the marks while the same index reads tracks.alarms, so the tracks need
    // a log for each channel that has marks. The prefix counts channels from 1, so index 0 is
    // given as "1".
    for (std::size_t c = 0; c < marks.alarms.size(); ++c) {
        FindingList list(out, "alarm", marks.alarms[c],
                         joined("c", std::to_string(c + 1), "-alarm-"));
        tracks.alarms[c].forEach([&](const AlarmRun& alarm) {
            list.add(alarmText(coverage, alarm, marks.names), alarm.start, alarm.end);
        });
        list.finish("alarm runs");
    }
    out += clipFindings(coverage.channels, marks);
    // The callback hands over text that is already escaped, unlike the callbacks given to
    // listLines.
    addStatusFindings(out, tracks.statusRuns,
                      [&](const StatusRun& run) { return escape(statusText(coverage, run)); });
    if (!coverage.firstSample()) {
        out += "<li class=\"header\">no samples in the recordings</li>\n";
    }
    // An unchanged length means that no kind had a finding, so the list says so instead of
    // standing empty.
    if (out.size() == start) {
        out += "<li>none</li>\n";
    }
    return out + "</ul></div>\n";
}

std::string optionalTime(const std::optional<UnixMs>& t) {
    return t ? isoTime(*t) : std::string("-");
}

}  // namespace

// The banner goes out before the section opens. station is inserted as it stands, so it must be
// finished markup; when it is empty, the channel table has its div to itself.
void writeTimelineSummary(const Coverage& coverage, const TimelineTracks& tracks,
                          const std::vector<LeftOutRecording>& leftOut, const PlotMarks& marks,
                          const PagePlots& plots, const PageOptions& options,
                          const std::string& station, Sink& out) {
    writeBanner(coverage, tracks, out);
    out.write("<section id=\"summary\" class=\"summary\">\n<div>" + timelineTable(coverage) +
              "</div>\n<div>" + station +
              channelTable(coverage.channels, plots, options, marks.names) + "</div>\n");
    out.write(findingsList(coverage, tracks, leftOut, marks));
    out.write("</section>\n");
}

void writeRecordingTables(const Coverage& coverage, const std::vector<LeftOutRecording>& leftOut,
                          Sink& out) {
    // Left out recordings get rows too, so they count towards whether the table starts open,
    // although the summary line names them separately.
    const std::size_t rows = coverage.recordings.size() + leftOut.size();
    out.write(
        format("<section id=\"recordings\"><h2>Recordings</h2>\n<details%s><summary>%s",
               rows <= kOpenRows ? " open" : "",
               plural(coverage.recordings.size(), "recording", "recordings").c_str()) +
        (leftOut.empty() ? std::string() : ", " + std::to_string(leftOut.size()) + " left out") +
        "</summary>\n");
    out.write(
        "<table class=\"recordings\"><thead><tr><th>recording</th><th>first sample (UTC)</th>"
        "<th>last sample (UTC)</th><th>blocks</th><th>samples</th><th>damaged</th>"
        "<th>trailing bytes</th></tr></thead><tbody>\n");
    // The id uses the index in coverage.recordings, so it must not be renumbered if rows are ever
    // filtered. Recordings past the limit have no row and therefore no id to link to.
    for (std::size_t i = 0; i < coverage.recordings.size() && i < kRecordingRows; ++i) {
        const CoveredRecording& r = coverage.recordings[i];
        out.write(format("<tr id=\"recording-%zu\"><td>", i) + escape(r.path) + "</td><td>" +
                  optionalTime(r.firstSample) + "</td><td>" + optionalTime(r.lastSample) +
                  "</td><td>" + std::to_string(r.blocks) + "</td><td>" +
                  std::to_string(r.samplesPerChannel) + "</td><td>" + std::to_string(r.damage) +
                  "</td><td>" + std::to_string(r.trailingBytes) + "</td></tr>\n");
    }
    if (coverage.recordings.size() > kRecordingRows) {
        out.write(
            format("<tr><td colspan=\"7\">and %zu more (see rectool info --merge)</td></tr>\n",
                   coverage.recordings.size() - kRecordingRows));
    }
    // These rows come after the cut and are not limited themselves. The path cell and a cell
    // spanning six columns fill the seven columns of the heading.
    for (const LeftOutRecording& r : leftOut) {
        out.write("<tr class=\"damaged\"><td>" + escape(r.path) +
                  "</td><td colspan=\"6\">left out: " + escape(r.why) + "</td></tr>\n");
    }
    out.write("</tbody></table>\n</details>\n");
    const std::size_t stretches = coverage.stretches.size();
    out.write(format("<details%s><summary>%s</summary>\n", stretches <= kOpenRows ? " open" : "",
                     plural(stretches, "stretch", "stretches").c_str()));
    out.write(
        "<table class=\"stretches\"><thead><tr><th>start (UTC)</th><th>end (UTC)</th>"
        "<th>samples</th><th>recordings</th></tr></thead><tbody>\n");
    std::size_t listed = 0;
    coverage.stretches.forEach([&](const Stretch& s) {
        // The return skips only this stretch and the walk goes on, so listed ends as the total.
        // With kListed + 4 stretches the row after the walk says "and 4 more".
        if (listed++ >= kListed) {
            return;
        }
        // firstFile and lastFile are indexes into coverage.recordings. A stretch within one
        // recording shows one path, and a longer one shows just its two ends.
        const std::string& first = coverage.recordings[s.firstFile].path;
        const std::string files = s.firstFile == s.lastFile
                                      ? first
                                      : first + " to " + coverage.recordings[s.lastFile].path;
        out.write("<tr><td>" + isoTime(s.start) + "</td><td>" + isoTime(s.end) + "</td><td>" +
                  std::to_string(s.samples) + "</td><td>" + escape(files) + "</td></tr>\n");
    });
    if (listed > kListed) {
        out.write(
            format("<tr><td colspan=\"4\">and %zu more (see rectool info --merge)</td></tr>\n",
                   listed - kListed));
    }
    out.write("</tbody></table>\n</details></section>\n");
}

}  // namespace rectool
