/*
 * Writes the outcome of an archive run to a sink, either as lines of text or as one JSON document.
 * Both forms go through the day files in the order of the results, giving each one's counts and
 * conflict spans, and end with totals that are summed afresh from the same results.
 */
#include "rectool/archive/archive_report.h"

#include <cinttypes>

#include "rec2txt/iso_time.h"
#include "rectool/report/json_writer.h"

namespace rectool {

namespace {

// Sums the four counts only; the total's conflict spans are not filled in, as they stay with their
// day files.
MergeCounts totalOf(const ArchiveOutcome& outcome) {
    MergeCounts total;
    for (const DayFileResult& result : outcome.results) {
        total.added += result.counts.added;
        total.present += result.counts.present;
        total.conflicts += result.counts.conflicts;
        total.replaced += result.counts.replaced;
    }
    return total;
}

// "1 sample", "2 samples".
std::string counted(std::int64_t count, const char* what) {
    // Only a count of exactly 1 goes without the "s", so 0 gives "0 samples".
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string countsText(const MergeCounts& counts, bool replace) {
    std::string text = counted(counts.added, "sample") + " added, " +
                       std::to_string(counts.present) + " already present, " +
                       std::to_string(counts.conflicts) + " in conflict";
    // The replaced count is shown whenever replacing was asked for, even at 0, and otherwise left
    // out.
    if (replace) {
        text += ", " + std::to_string(counts.replaced) + " replaced";
    }
    return text;
}

}  // namespace

void writeArchiveText(Sink& out, const ArchiveOutcome& outcome) {
    for (const DayFileResult& result : outcome.results) {
        // The strings made here are temporaries that last until the call returns, so writeLine()
        // can use their pointers but must not keep them.
        writeLine(out, "%s: %s", result.path.c_str(),
                  countsText(result.counts, outcome.replace).c_str());
        for (const ConflictSpan& span : result.counts.spans) {
            writeLine(out, "  conflict: %s from %s to %s, %s %s", result.channel.c_str(),
                      rec2txt::isoTime(span.first).c_str(), rec2txt::isoTime(span.last).c_str(),
                      counted(span.samples, "sample").c_str(),
                      outcome.replace ? "given the new values where the archive had others"
                                      : "kept as archived, the new values left out");
        }
    }
    // Written for an empty run too, which then reads "0 day files: 0 samples added" and so on.
    writeLine(out, "%s: %s",
              counted(static_cast<std::int64_t>(outcome.results.size()), "day file").c_str(),
              countsText(totalOf(outcome), outcome.replace).c_str());
}

void writeArchiveJson(Sink& out, const ArchiveOutcome& outcome) {
    JsonWriter json(out);
    json.beginObject();
    json.key("day_files");
    json.beginArray();
    for (const DayFileResult& result : outcome.results) {
        json.beginObject();
        json.field("path", result.path);
        json.field("channel", result.channel);
        json.field("added", result.counts.added);
        json.field("present", result.counts.present);
        json.field("conflicts", result.counts.conflicts);
        // Unlike the text, the JSON has this field whether or not replacing was asked for, so its
        // shape does not change with the request.
        json.field("replaced", result.counts.replaced);
        json.field("written", result.written);
        json.key("conflict_spans");
        // A day file without conflicts gets an empty array, not a missing key.
        json.beginArray();
        for (const ConflictSpan& span : result.counts.spans) {
            json.beginObject();
            json.field("start", rec2txt::isoTime(span.first));
            json.field("end", rec2txt::isoTime(span.last));
            json.field("samples", span.samples);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    const MergeCounts total = totalOf(outcome);
    json.key("totals");
    json.beginObject();
    // A number here, while the same key at the top level holds the array of day files.
    json.field("day_files", static_cast<std::uint64_t>(outcome.results.size()));
    json.field("added", total.added);
    json.field("present", total.present);
    json.field("conflicts", total.conflicts);
    json.field("replaced", total.replaced);
    json.endObject();
    json.field("status", outcome.status);
    json.endObject();
    // Goes to the sink directly, so it must come after the outermost object is closed.
    out.write("\n");
}

}  // namespace rectool
