/*
 * Prints one recording's summary as plain text, section after section, and words the reason when
 * it could not be read. writeTextReport drives the sections: a missing header ends the report
 * after one line, an unreadable summary ends it after the header section, and the rest run only
 * past both checks. The sections share one Lines object that formats into the sink, so the order
 * of calls is the order of the output. Channel names are made once and handed to the sections that
 * label channels.
 */
#include "rectool/report/text_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "rec2txt/iso_time.h"

#include "rectool/output/channel_name.h"
#include "rectool/output/duration_text.h"
#include "rectool/output/messages.h"
#include "rectool/report/station_report.h"
#include "toolkit/foreign_format.h"

namespace rectool {

namespace {

using rec2txt::isoDate;
using rec2txt::isoTime;

// Keeps no text of its own, only a reference to the sink, so another writer can use the same sink
// between two calls, as writeStationText does. The sink must outlive it.
class Lines {
  public:
    explicit Lines(Sink& out) : out_(out) {}
    // printf-style; one line end added.
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        // The format attribute counts the implicit object as argument 1, which makes the format
        // argument 2 and the first value argument 3.
        va_list args;
        va_start(args, format);
        writeLineOf(out_, format, args);
        va_end(args);
    }
    void add(const std::string& text) { out_.write(text); }

  private:
    Sink& out_;
};

// The formats use %lld and %llu, which need long long exactly, while the 64-bit types are plain
// long on some platforms.
long long ll(std::int64_t v) {
    return static_cast<long long>(v);
}
unsigned long long ull(std::uint64_t v) {
    return static_cast<unsigned long long>(v);
}

// Zero is shown as not recorded instead of as a date in 1970. Other values are widened before
// scaling to milliseconds, as 32 bits would overflow: 1000000000 s becomes 1000000000000 ms.
std::string secondsOrUnset(std::uint32_t seconds) {
    return seconds == 0 ? std::string("0 (not recorded)") : isoTime(std::int64_t{seconds} * 1000);
}

void reportHeader(Lines& out, const Summary& summary) {
    // The header is dereferenced unchecked here and in later sections; writeTextReport returns
    // early when there is none.
    const rec2txt::FileHeader& h = *summary.header;
    out.line("File header");
    // The mask keeps the lowest byte as the format mark: 0x00000102 prints mark 2.
    out.line("  headerCheck       0x%08" PRIx32 " (format mark %u)", h.headerCheck,
             h.headerCheck & 0xFFU);
    out.line("  sampleRate        %" PRId32 " samples per second per channel", h.sampleRate);
    out.line("  samplesPerSecond  %" PRId32 " of all channels", h.samplesPerSecond);
    out.line("  numChannels       %" PRId32, h.numChannels);
    out.line("  numBlocks         %" PRId32, h.numBlocks);
    out.line("  lastBlockSize     %" PRId32 " bytes", h.lastBlockSize);
    out.line("  lastFileOffset    %" PRIu32, h.lastFileOffset);
    out.line("  firstBlockTime    %s", secondsOrUnset(h.firstBlockTime).c_str());
    out.line("  lastBlockTime     %s", secondsOrUnset(h.lastBlockTime).c_str());
    out.line("  msPerSample       %" PRId32 " (derived)", h.msPerSample);
    out.line("  flagLen           %" PRId32 " bytes (derived)", h.flagLen);
    if (summary.headerProblems.empty()) {
        out.line("  problems          none");
    }
    for (const rec2txt::Error problem : summary.headerProblems) {
        out.line("  problem           %s", rec2txt::describe(problem));
    }
}

void reportData(Lines& out, const Summary& summary) {
    out.line("Data");
    if (!summary.readFailure.ok()) {
        // The figures below are of what was read before it, not of the file.
        out.line("  read failure      %s; the report ends where reading did",
                 describeFailure(summary.readFailure).c_str());
    }
    out.line("  blocks            %llu found, %" PRId32 " declared", ull(summary.blocksFound),
             summary.header->numBlocks);
    // The last sample is dereferenced on the strength of this test, so the summary must set the
    // two together.
    if (summary.firstSample) {
        out.line("  first sample      %s", isoTime(*summary.firstSample).c_str());
        out.line("  last sample       %s", isoTime(*summary.lastSample).c_str());
        // The last sample itself lasts msPerSample, so one period is added: samples from 0 to 990
        // ms at 10 ms each span 1000 ms.
        out.line("  span              %s", durationText(*summary.lastSample - *summary.firstSample +
                                                        summary.header->msPerSample)
                                               .c_str());
    } else {
        out.line("  first sample      none");
    }
    if (summary.firstBlockStart) {
        out.line("  first day         %s", isoDate(*summary.firstBlockStart).c_str());
    }
    out.line("  samples/channel   %llu", ull(summary.samplesPerChannel));
    out.line("  trailing bytes    %llu", ull(summary.trailingBytes));
    for (const HeaderCheck& check : summary.headerChecks) {
        out.line("  header %-14s %s, data %s", check.field.c_str(), check.header.c_str(),
                 check.data.c_str());
    }
    summary.midnights.forEach([&](const MidnightCrossing& crossing) {
        out.line("  midnight          %s in block %llu", isoTime(crossing.midnight).c_str(),
                 ull(crossing.block));
    });
    // blockDate counts seconds and fullTime milliseconds; the first is scaled, in 64 bits, so that
    // the two print in the same form and can be compared.
    summary.dateDisagreements.forEach([&](const DateDisagreement& d) {
        out.line("  date/tick         block %llu: blockDate %s, full time %s", ull(d.block),
                 isoTime(std::int64_t{d.blockDate} * 1000).c_str(), isoTime(d.fullTime).c_str());
    });
}

// Serves gaps and overlaps alike, as both are logs of SeamRecord. The title line carries the
// count, so an empty log still prints, for example, "Gaps: 0".
void reportSeams(Lines& out, const char* title, const RecordLog<SeamRecord>& seams,
                 const char* samplesWord) {
    out.line("%s: %zu", title, seams.size());
    seams.forEach([&](const SeamRecord& seam) {
        out.line("  blocks %llu-%llu at %s: %lld ms, %lld samples %s", ull(seam.afterBlock),
                 ull(seam.beforeBlock), isoTime(seam.start).c_str(), ll(seam.durationMs),
                 ll(seam.samples), samplesWord);
    });
}

void reportTimeSteps(Lines& out, const Summary& summary) {
    // With no steps there is no largest one to name, so the line stops at the count.
    if (summary.timeSteps.empty()) {
        out.line("Time steps: 0");
        return;
    }
    out.line("Time steps: %zu, largest %lld ms", summary.timeSteps.size(),
             ll(summary.largestTimeStepMs));
    summary.timeSteps.forEach([&](const TimeStep& step) {
        // The plus flag prints the sign of positive steps too: 12 gives "+12 ms" and -12 gives
        // "-12 ms".
        out.line("  block %llu: %+lld ms off the time its stretch implies", ull(step.beforeBlock),
                 ll(step.stepMs));
    });
}

void reportDamage(Lines& out, const Summary& summary) {
    out.line("Damage: %zu", summary.damage.size());
    summary.damage.forEach([&](const Damage& d) {
        std::string after;
        // skippedBytes reads differently by case: for a cut block it is how much of the block the
        // file holds, and with no later block it is what remains to the end of the file. A
        // resumption is tested first, so it wins over cut.
        if (d.resumedAt) {
            after = "; " + passedOverText(d);
        } else if (d.cut) {
            after = "; " + std::to_string(d.skippedBytes) + " bytes of it are in the file";
        } else {
            after = "; no block after it (" + std::to_string(d.skippedBytes) + " bytes to the end)";
        }
        out.line("  block %llu at offset %llu: %s%s", ull(d.block), ull(d.offset),
                 describeFailure(d.reason).c_str(), after.c_str());
    });
}

// Both ends are inclusive: a run from 7 to 7 gives "block 7", and one from 7 to 9 gives "blocks
// 7-9". Alarm and status runs both pass as a BlockRun.
std::string blockRange(const BlockRun& run) {
    if (run.firstBlock == run.lastBlock) {
        return "block " + std::to_string(run.firstBlock);
    }
    return "blocks " + std::to_string(run.firstBlock) + "-" + std::to_string(run.lastBlock);
}

void reportRuns(Lines& out, const Summary& summary, const std::vector<std::string>& names) {
    out.line("Alarms: %zu", summary.alarmCount());
    summary.forEachAlarm([&](const AlarmRun& a) {
        out.line("  %s, %s, %s to %s", nameIn(names, a.channel).c_str(), blockRange(a).c_str(),
                 isoTime(a.start).c_str(), isoTime(a.end).c_str());
    });
    out.line("Status runs: %zu", summary.statusRuns.size());
    summary.statusRuns.forEach([&](const StatusRun& s) {
        out.line("  %-5s %s, %s to %s", rec2txt::statusStateName(s.state), blockRange(s).c_str(),
                 isoTime(s.start).c_str(), isoTime(s.end).c_str());
    });
}

void reportChannels(Lines& out, const Summary& summary, const std::vector<std::string>& names) {
    // Without a pass over the samples the figures would be meaningless, so the section says so
    // instead of printing them.
    if (!summary.withSamples) {
        out.line("Channels: figures not computed (--no-samples)");
        return;
    }
    out.line("Channels");
    out.line("  %-7s %12s %7s %7s %10s %10s %10s", "channel", "samples", "min", "max", "mean",
             "rms", "full scale");
    for (const ChannelFigures& c : summary.channels) {
        // A channel with no samples has no extremes or averages, so dashes stand in their place.
        // The field widths equal those of the numeric row below, which keeps the columns aligned;
        // change both formats and the heading together.
        if (c.samples == 0) {
            out.line("  %-7s %12d %7s %7s %10s %10s %10d", nameIn(names, c.channel).c_str(), 0, "-",
                     "-", "-", "-", 0);
            continue;
        }
        out.line("  %-7s %12llu %7d %7d %10.3f %10.3f %10llu", nameIn(names, c.channel).c_str(),
                 ull(c.samples), c.min, c.max, c.mean(), c.rms(), ull(c.fullScale));
    }
}

// The dash keeps the last column from being blank when a block has no alarms.
std::string alarmsOrDash(const BlockLine& block, std::int32_t channels) {
    const std::string list = alarmList(block, channels);
    return list.empty() ? "-" : list;
}

void reportBlocks(Lines& out, const Summary& summary) {
    out.line("Blocks");
    // The widths repeat those of the row format below; the 6 over "status" fits "0x" and four hex
    // digits.
    out.line("  %6s %12s %7s %-24s %10s %7s %6s %s", "block", "offset", "size", "start",
             "blockTick", "samples", "status", "alarms");
    summary.blocks.forEach([&](const BlockLine& b) {
        out.line("  %6llu %12llu %7" PRId32 " %-24s %10" PRIu32 " %7" PRId32 " 0x%04x %s",
                 ull(b.block), ull(b.offset), b.size, isoTime(b.start).c_str(), b.blockTick,
                 b.samplesPerChannel, static_cast<unsigned>(b.statusFlags),
                 alarmsOrDash(b, summary.header->numChannels).c_str());
    });
}

}  // namespace

namespace {

// Why the file could not be opened as a recording.
std::string openFailureText(const Summary& summary) {
    // A recognised foreign format is named in preference to the plain open failure.
    return summary.foreignFormat.empty() ? describeFailure(summary.openFailure)
                                         : toolkit::notARecording(summary.foreignFormat);
}

}  // namespace

// The tests follow the order of reading, so the earliest failure is the one told. Only the first
// header problem is named here, while the report lists them all. A read failure gives a message
// even when figures for the data before it were reported. The header is not touched, so the call
// is valid when there is none.
std::string unreadableMessage(const Summary& summary) {
    if (!summary.openFailure.ok()) {
        return summary.path + ": " + openFailureText(summary);
    }
    if (!summary.headerProblems.empty()) {
        return summary.path + ": " + rec2txt::describe(summary.headerProblems.front());
    }
    if (!summary.readFailure.ok()) {
        return summary.path + ": " + describeFailure(summary.readFailure);
    }
    return {};
}

void writeTextReport(const Summary& summary, const TextReportOptions& options, Sink& sink) {
    Lines out(sink);
    out.add(summary.path + "\n");
    if (!summary.header) {
        out.line("  cannot be read: %s", openFailureText(summary).c_str());
        return;
    }
    reportHeader(out, summary);
    // A header that was read is printed with its problems first, so the reader sees why no data
    // section follows.
    if (!summary.readable()) {
        return;
    }
    reportData(out, summary);
    if (options.station != nullptr) {
        writeStationText(*options.station, sink);
    }
    reportSeams(out, "Gaps", summary.gaps, "missing");
    reportSeams(out, "Overlaps", summary.overlaps, "overlapping");
    reportTimeSteps(out, summary);
    reportDamage(out, summary);
    // This needs the channel count from the header, hence its place after the early returns; the
    // station may still be null here.
    const std::vector<std::string> names =
        channelNames(options.station, summary.header->numChannels);
    reportRuns(out, summary, names);
    reportChannels(out, summary, names);
    if (options.blocks) {
        reportBlocks(out, summary);
    }
}

}  // namespace rectool
