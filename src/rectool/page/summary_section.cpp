/*
 * Turns the Summary of one recording into the HTML of its banner, tables and findings, and of its
 * table of blocks. writeSummary sends the banner to the sink first, then one section in which the
 * tables, built as strings, come before the list of findings. The banner and the list are built
 * separately from the same Summary, so a new kind of finding has to be added to both.
 * summary.header is read directly by the helpers, so a caller must have it set before calling
 * either public function.
 */
#include "rectool/page/summary_section.h"

#include <cinttypes>

#include "rec2txt/iso_time.h"
#include "rectool/output/duration_text.h"
#include "rectool/output/messages.h"
#include "rectool/page/html_text.h"
#include "rectool/page/parts.h"

namespace rectool {

namespace {

using rec2txt::isoDate;
using rec2txt::isoTime;
using rec2txt::UnixMs;

// Adds up the channels, so an instant at which two channels are both at full scale counts twice: 3
// samples on one and 2 on another give 5.
std::uint64_t fullScaleSamples(const Summary& summary) {
    std::uint64_t n = 0;
    for (const ChannelFigures& c : summary.channels) {
        n += c.fullScale;
    }
    return n;
}

// The log holds clear runs as well, so its size would count too many; the runs have to be walked
// and the clear ones passed over.
std::size_t unclearStatusRuns(const Summary& summary) {
    std::size_t n = 0;
    summary.statusRuns.forEach(
        [&](const StatusRun& run) { n += run.state == rec2txt::StatusState::clear ? 0U : 1U; });
    return n;
}

// Blocks the header counts that are neither found nor damaged: the file
// was cut between blocks.
bool missingBlocks(const Summary& summary) {
    // The test for a positive count comes first because a negative one would become huge in the
    // cast, and a header that declares 0 blocks claims nothing to miss. With 10 declared, 7 found
    // and 1 damaged, 8 < 10 reports missing blocks; with 3 damaged the sum is 10 and nothing is
    // reported.
    return summary.header->numBlocks > 0 &&
           summary.blocksFound + summary.damage.size() <
               static_cast<std::uint64_t>(summary.header->numBlocks);
}

// Gathers short phrases in two lists, damage to the file itself and findings in its data, and
// leaves the wording around them to writeBannerOf. A count of zero adds no phrase, so a recording
// with nothing to report passes two empty lists.
void writeBanner(const Summary& summary, Sink& out) {
    std::vector<std::string> damage;
    if (!summary.damage.empty()) {
        damage.push_back(plural(summary.damage.size(), "damaged block", "damaged blocks"));
    }
    if (summary.trailingBytes > 0) {
        damage.push_back(plural(summary.trailingBytes, "byte", "bytes") + " after the last block");
    }
    if (missingBlocks(summary)) {
        damage.push_back(std::to_string(summary.blocksFound) + " of " +
                         std::to_string(summary.header->numBlocks) + " declared blocks found");
    }
    std::vector<std::string> findings;
    if (!summary.firstSample) {
        findings.emplace_back("no samples");
    }
    const auto count = [&](std::uint64_t n, const char* one, const char* many) {
        if (n > 0) {
            findings.push_back(plural(n, one, many));
        }
    };
    count(summary.gaps.size(), "gap", "gaps");
    count(summary.overlaps.size(), "overlap", "overlaps");
    // Time steps do not go through count because their phrase also carries the largest step.
    if (!summary.timeSteps.empty()) {
        findings.push_back(plural(summary.timeSteps.size(), "time step", "time steps") +
                           " (largest " + std::to_string(summary.largestTimeStepMs) + " ms)");
    }
    count(summary.alarmCount(), "alarm run", "alarm runs");
    count(fullScaleSamples(summary), "sample at full scale", "samples at full scale");
    count(unclearStatusRuns(summary), "run of a status bit", "runs of status bits");
    count(summary.headerChecks.size(), "header field that disagrees with the data",
          "header fields that disagree with the data");
    count(summary.dateDisagreements.size(), "block whose date disagrees with its time",
          "blocks whose dates disagree with their times");
    writeBannerOf(damage, findings, out);
}

std::string headerTable(const Summary& summary) {
    const rec2txt::FileHeader& h = *summary.header;
    // A stored 0 means that no time was recorded and must not show as a date in 1970. The seconds
    // are widened before the multiplication: in 32 bits anything above 4,294,967 s would wrap once
    // turned into milliseconds.
    const auto seconds = [](std::uint32_t s) {
        return s == 0 ? std::string("0 (not recorded)") : isoTime(std::int64_t{s} * 1000);
    };
    std::string out = "<table class=\"fields\"><caption>File header</caption>\n";
    // The format mark is the low byte of the same field, so 0x00001203 shows mark 3.
    fieldRow(out, "headerCheck",
             format("0x%08" PRIx32 " (format mark %u)", h.headerCheck, h.headerCheck & 0xFFU));
    fieldRow(out, "sampleRate", format("%" PRId32 " samples per second per channel", h.sampleRate));
    fieldRow(out, "samplesPerSecond", format("%" PRId32 " of all channels", h.samplesPerSecond));
    fieldRow(out, "numChannels", std::to_string(h.numChannels));
    fieldRow(out, "numBlocks", std::to_string(h.numBlocks));
    fieldRow(out, "lastBlockSize", std::to_string(h.lastBlockSize) + " bytes");
    fieldRow(out, "lastFileOffset", std::to_string(h.lastFileOffset));
    fieldRow(out, "firstBlockTime", seconds(h.firstBlockTime));
    fieldRow(out, "lastBlockTime", seconds(h.lastBlockTime));
    fieldRow(out, "msPerSample", std::to_string(h.msPerSample) + " (derived)");
    fieldRow(out, "flagLen", std::to_string(h.flagLen) + " bytes (derived)");
    std::string problems;
    // The separator goes before each problem but the first, so two problems read "a; b" with
    // nothing trailing.
    for (const rec2txt::Error problem : summary.headerProblems) {
        problems += (problems.empty() ? "" : "; ") + std::string(rec2txt::describe(problem));
    }
    fieldRow(out, "problems", problems.empty() ? "none" : problems);
    return out + "</table>\n";
}

std::string dataTable(const Summary& summary) {
    std::string out = "<table class=\"fields\"><caption>Data</caption>\n";
    fieldRow(out, "blocks",
             std::to_string(summary.blocksFound) + " found, " +
                 std::to_string(summary.header->numBlocks) + " declared");
    if (summary.firstSample) {
        fieldRow(out, "first sample", isoTime(*summary.firstSample));
        fieldRow(out, "last sample", isoTime(*summary.lastSample));
        // The last sample's time is where it begins, so one sample's length is added to cover it.
        // At 100 ms per sample, 20 samples run from 0 to 1900 ms and span 2000 ms.
        fieldRow(
            out, "span",
            durationText(*summary.lastSample - *summary.firstSample + summary.header->msPerSample));
    } else {
        fieldRow(out, "first sample", "none");
    }
    // The day comes from the start of the first block, not from the first sample, and so has a
    // test of its own.
    if (summary.firstBlockStart) {
        fieldRow(out, "first day", isoDate(*summary.firstBlockStart));
    }
    fieldRow(out, "samples/channel", std::to_string(summary.samplesPerChannel));
    fieldRow(out, "trailing bytes", std::to_string(summary.trailingBytes));
    if (!summary.timeSteps.empty()) {
        fieldRow(out, "time steps",
                 std::to_string(summary.timeSteps.size()) + ", largest " +
                     std::to_string(summary.largestTimeStepMs) + " ms");
    }
    for (const HeaderCheck& check : summary.headerChecks) {
        fieldRow(out, "header " + check.field, check.header + ", data " + check.data);
    }
    // Counts each crossing, shown or not, so that the rest can be told afterwards. The comparison
    // uses the value before the increment: were kListed 3, five crossings would give three rows
    // and "and 2 more".
    std::size_t listed = 0;
    summary.midnights.forEach([&](const MidnightCrossing& crossing) {
        if (listed++ < kListed) {
            fieldRow(out, "midnight",
                     isoTime(crossing.midnight) + " in block " + std::to_string(crossing.block));
        }
    });
    if (listed > kListed) {
        fieldRow(out, "midnight", "and " + std::to_string(listed - kListed) + " more");
    }
    return out + "</table>\n";
}

// Appends the findings kind by kind to one string. Each FindingList writes into that same string,
// so one has to be finished before the next kind begins; the inner scopes keep them apart.
std::string findingsList(const Summary& summary, const PlotMarks& marks) {
    std::string out = "<div class=\"findings\"><h3>Findings</h3><ul>\n";
    // The length just after the heading; if it is unchanged at the end, nothing was found and
    // "none" is written. Text that is not a finding must therefore not be appended in between.
    const std::size_t start = out.size();
    {
        FindingList list(out, "damage", marks.damage, "damage-");
        summary.damage.forEach([&](const Damage& d) {
            const auto [from, to] = damageExtent(d, marks.space);
            list.add(damageText(d), from, to);
        });
        list.finish("damaged blocks");
    }
    if (summary.trailingBytes > 0) {
        out += "<li class=\"damage\">" + plural(summary.trailingBytes, "byte", "bytes") +
               " after the last whole block</li>\n";
    }
    if (missingBlocks(summary)) {
        out += "<li class=\"damage\">" + std::to_string(summary.blocksFound) + " of " +
               std::to_string(summary.header->numBlocks) + " declared blocks found</li>\n";
    }
    {
        FindingList list(out, "gap", marks.gaps, "gap-");
        summary.gaps.forEach([&](const SeamRecord& gap) {
            list.add(gapText(gap), gap.start, gap.start + gap.durationMs);
        });
        list.finish("gaps");
    }
    {
        FindingList list(out, "overlap", marks.overlaps, "overlap-");
        summary.overlaps.forEach([&](const SeamRecord& overlap) {
            list.add(overlapText(overlap), overlap.start, overlap.start + overlap.durationMs);
        });
        list.finish("overlaps");
    }
    // Channels count from 0 here but from 1 in the prefix, so the first one has "c1-alarm-".
    // summary.alarms is read by the same index and needs an entry for each entry of marks.alarms.
    for (std::size_t c = 0; c < marks.alarms.size(); ++c) {
        FindingList list(out, "alarm", marks.alarms[c],
                         joined("c", std::to_string(c + 1), "-alarm-"));
        summary.alarms[c].forEach([&](const AlarmRun& alarm) {
            list.add(alarmText(alarm, marks.names), alarm.start, alarm.end);
        });
        list.finish("alarm runs");
    }
    out += clipFindings(summary.channels, marks);
    addStatusFindings(out, summary.statusRuns, statusText);
    for (const HeaderCheck& check : summary.headerChecks) {
        out += "<li class=\"header\">header " + escape(check.field) + " " + escape(check.header) +
               ", data " + escape(check.data) + "</li>\n";
    }
    {
        std::size_t listed = 0;
        // blockDate is in seconds and fullTime in milliseconds, hence the widening and the factor
        // of 1000 on the first alone.
        summary.dateDisagreements.forEach([&](const DateDisagreement& d) {
            if (listed++ < kListed) {
                out += "<li class=\"header\">block " + std::to_string(d.block) + ": blockDate " +
                       isoTime(std::int64_t{d.blockDate} * 1000) + ", full time " +
                       isoTime(d.fullTime) + "</li>\n";
            }
        });
        if (listed > kListed) {
            out += format("<li>and %zu more blocks whose dates disagree</li>\n", listed - kListed);
        }
    }
    if (!summary.firstSample) {
        out += "<li class=\"header\">no samples in the recording</li>\n";
    }
    if (out.size() == start) {
        out += "<li>none</li>\n";
    }
    return out + "</ul></div>\n";
}

}  // namespace

// The marks must belong to this summary, since the findings are matched with them. station goes in
// as it stands, so it has to be finished HTML already; an empty string leaves its place between
// the data and channel tables blank.
void writeSummary(const Summary& summary, const PlotMarks& marks, const PagePlots& plots,
                  const PageOptions& options, const std::string& station, Sink& out) {
    writeBanner(summary, out);
    out.write("<section id=\"summary\" class=\"summary\">\n<div>" + headerTable(summary) +
              "</div>\n<div>" + dataTable(summary) + station +
              channelTable(summary.channels, plots, options, marks.names) + "</div>\n");
    out.write(findingsList(summary, marks));
    out.write("</section>\n");
}

void writeBlockTable(const Summary& summary, Sink& out) {
    // Damaged rows count towards whether the table starts open, though the heading gives the two
    // numbers apart.
    const std::size_t rows = summary.blocks.size() + summary.damage.size();
    out.write(format("<section id=\"blocks\"><h2>Blocks</h2>\n<details%s><summary>%zu blocks",
                     rows <= kOpenRows ? " open" : "", summary.blocks.size()) +
              (summary.damage.empty()
                   ? std::string()
                   : ", " + plural(summary.damage.size(), "damaged block", "damaged blocks")) +
              "</summary>\n");
    out.write(
        "<table class=\"blocks\"><thead><tr><th>block</th><th>offset</th><th>size</th>"
        "<th>start (UTC)</th><th>samples</th><th>status</th><th>alarms</th></tr></thead>"
        "<tbody>\n");
    // Both are in file order: the damaged blocks go in between by number.
    RecordLog<Damage>::Cursor damage(summary.damage);
    // Holds the next damaged block not yet written, and haveDamage says whether there is one. This
    // merges the two logs in one pass with a single damage record held at a time.
    Damage next;
    bool haveDamage = damage.next(next);
    // Writes the held record and then fetches the following one, which is what ends the loops that
    // call it. It may be called only while haveDamage is true.
    const auto writeDamage = [&]() {
        out.write(format("<tr class=\"damaged\"><td>%llu</td><td>%llu</td><td colspan=\"5\">",
                         static_cast<unsigned long long>(next.block),
                         static_cast<unsigned long long>(next.offset)) +
                  escape(damageText(next)) + "</td></tr>\n");
        haveDamage = damage.next(next);
    };
    summary.blocks.forEach([&](const BlockLine& b) {
        // Writes the damage that comes before this block. With whole blocks 1, 2 and 5 and damaged
        // ones 3 and 4, both damaged rows are written when block 5 is reached. On equal numbers
        // the damaged row goes first.
        while (haveDamage && next.block <= b.block) {
            writeDamage();
        }
        out.write("<tr><td>" + std::to_string(b.block) + "</td><td>" + std::to_string(b.offset) +
                  "</td><td>" + std::to_string(b.size) + "</td><td>" + isoTime(b.start) +
                  "</td><td>" + std::to_string(b.samplesPerChannel) + "</td><td>" +
                  rec2txt::statusStateName(rec2txt::statusStateOf(b.statusFlags)) + "</td><td>" +
                  alarmList(b, summary.header->numChannels) + "</td></tr>\n");
    });
    // Damage after the last whole block, or in a file without whole blocks, has not been reached
    // by the loop above.
    while (haveDamage) {
        writeDamage();
    }
    out.write("</tbody></table>\n</details></section>\n");
}

}  // namespace rectool
