/*
 * Writes the JSON report of single recordings. The caller opens the document with
 * beginJsonDocument, calls writeJsonRecording for each recording and closes with endJsonDocument,
 * all on the same JsonWriter, which holds the open array between the calls. For each recording the
 * path, status, error and header are written in any case, and data() adds the rest when the
 * summary is readable. Most helpers write a bare value after a key written by their caller, but
 * data(), findings() and runFields() add members to an object that is already open.
 */
#include "rectool/report/json_report.h"

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/messages.h"
#include "rectool/report/station_report.h"
#include "toolkit/foreign_format.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// A file of another kind says so, and names the kind.
void errorObject(JsonWriter& json, const rec2txt::Status& status,
                 const std::string& foreignFormat = {}) {
    json.beginObject();
    json.field("name", rec2txt::errorName(status.error));
    // The name of the error is the same either way; a known foreign format replaces the message
    // and adds looks_like.
    if (foreignFormat.empty()) {
        json.field("message", describeFailure(status));
    } else {
        json.field("message", toolkit::notARecording(foreignFormat));
        json.field("looks_like", foreignFormat);
    }
    json.endObject();
}

void secondsOrNull(JsonWriter& json, std::uint32_t seconds) {
    // A time of 0 is taken as not set and becomes null, not the first second of 1970.
    if (seconds == 0) {
        json.null();
    } else {
        // Widened before the multiplication, as the milliseconds do not fit 32 bits: 1700000000 s
        // becomes 1700000000000 ms.
        json.value(isoTime(std::int64_t{seconds} * 1000));
    }
}

void optionalTime(JsonWriter& json, const std::optional<UnixMs>& t) {
    if (t) {
        json.value(isoTime(*t));
    } else {
        json.null();
    }
}

// A template so that one helper serves both optional numbers of a damage entry, resumedAt and
// skippedMs(), whatever their types.
template <typename T>
void optionalNumber(JsonWriter& json, const std::optional<T>& number) {
    if (number) {
        json.value(*number);
    } else {
        json.null();
    }
}

// Dereferences summary.header without a test, so the caller must have made sure that there is one.
void headerObject(JsonWriter& json, const Summary& summary) {
    const rec2txt::FileHeader& h = *summary.header;
    json.beginObject();
    json.field("header_check", h.headerCheck);
    // The lowest byte of header_check on its own: 0x12345678 gives 0x78, written as 120.
    json.field("format_mark", h.headerCheck & 0xFFU);
    json.field("sample_rate", h.sampleRate);
    json.field("samples_per_second", h.samplesPerSecond);
    json.field("num_channels", h.numChannels);
    json.field("num_blocks", h.numBlocks);
    json.field("last_block_size", h.lastBlockSize);
    json.field("last_file_offset", h.lastFileOffset);
    json.key("first_block_time");
    secondsOrNull(json, h.firstBlockTime);
    json.key("last_block_time");
    secondsOrNull(json, h.lastBlockTime);
    json.field("ms_per_sample", h.msPerSample);
    json.field("flag_len", h.flagLen);
    json.key("problems");
    json.beginArray();
    // Lists all the problems of the header, while the recording's "error" names at most the first.
    // failed() wraps the bare error in the Status that errorObject takes.
    for (const rec2txt::Error problem : summary.headerProblems) {
        errorObject(json, rec2txt::failed(problem));
    }
    json.endArray();
    json.endObject();
}

void seamArray(JsonWriter& json, const RecordLog<SeamRecord>& seams, const char* samplesKey) {
    json.beginArray();
    seams.forEach([&](const SeamRecord& s) {
        json.beginObject();
        json.field("after_block", s.afterBlock);
        json.field("before_block", s.beforeBlock);
        json.field("start", isoTime(s.start));
        json.field("duration_ms", s.durationMs);
        json.key(samplesKey);
        json.value(s.samples);
        json.endObject();
    });
    json.endArray();
}

void damageArray(JsonWriter& json, const RecordLog<Damage>& damage) {
    json.beginArray();
    damage.forEach([&](const Damage& d) {
        json.beginObject();
        json.field("block", d.block);
        json.field("offset", d.offset);
        json.field("reason", rec2txt::errorName(d.reason.error));
        json.field("message", describeFailure(d.reason));
        json.field("cut", d.cut);
        json.key("resumed_at");
        optionalNumber(json, d.resumedAt);
        json.field("skipped_bytes", d.skippedBytes);
        json.key("skipped_ms");
        optionalNumber(json, d.skippedMs());
        json.endObject();
    });
    json.endArray();
}

// Adds the members that alarm runs and status runs have in common to the object the caller has
// begun, so both kinds name them alike.
void runFields(JsonWriter& json, const BlockRun& run) {
    json.field("first_block", run.firstBlock);
    json.field("last_block", run.lastBlock);
    json.field("start", isoTime(run.start));
    json.field("end", isoTime(run.end));
}

void channelArray(JsonWriter& json, const Summary& summary, const std::vector<std::string>& names) {
    json.beginArray();
    for (const ChannelFigures& c : summary.channels) {
        // Two conditions, because full_scale is a count and needs only computed figures, while the
        // other four also need at least one sample. With figures but no samples, min is null and
        // full_scale is still a number.
        const bool known = summary.withSamples;
        const bool any = known && c.samples > 0;
        json.beginObject();
        json.field("channel", c.channel);
        json.field("name", nameIn(names, c.channel));
        json.field("samples", summary.samplesPerChannel);
        json.key("min");
        any ? json.value(c.min) : json.null();
        json.key("max");
        any ? json.value(c.max) : json.null();
        json.key("mean");
        any ? json.value(c.mean()) : json.null();
        json.key("rms");
        any ? json.value(c.rms()) : json.null();
        json.key("full_scale");
        known ? json.value(c.fullScale) : json.null();
        json.endObject();
    }
    json.endArray();
}

void blockArray(JsonWriter& json, const Summary& summary) {
    json.beginArray();
    summary.blocks.forEach([&](const BlockLine& b) {
        json.beginObject();
        json.field("block", b.block);
        json.field("offset", b.offset);
        json.field("size", b.size);
        json.key("block_date");
        secondsOrNull(json, b.blockDate);
        json.field("block_tick", b.blockTick);
        json.field("start", isoTime(b.start));
        json.field("samples", b.samplesPerChannel);
        // The flags are given as stored, next to the name of the state derived from them, so a
        // reader can check one against the other.
        json.field("status_flags", b.statusFlags);
        json.field("status", rec2txt::statusStateName(rec2txt::statusStateOf(b.statusFlags)));
        json.key("alarms");
        json.beginArray();
        // Gives the numbers of the channels in alarm, counted from 1: alarms of 0, 5, 0, 1 become
        // [2, 4]. Each block must hold an entry for every channel of the header.
        for (std::int32_t c = 0; c < summary.header->numChannels; ++c) {
            if (b.alarms[static_cast<std::size_t>(c)] != 0) {
                json.value(c + 1);
            }
        }
        json.endArray();
        json.endObject();
    });
    json.endArray();
}

// Each list is written even when it is empty, so a reader finds the same keys in every readable
// recording and can tell "none" by an empty array.
void findings(JsonWriter& json, const Summary& summary, const std::vector<std::string>& names) {
    json.key("gaps");
    seamArray(json, summary.gaps, "missing_samples");
    json.key("overlaps");
    seamArray(json, summary.overlaps, "overlapping_samples");
    json.key("time_steps");
    json.beginArray();
    summary.timeSteps.forEach([&](const TimeStep& step) {
        json.beginObject();
        json.field("before_block", step.beforeBlock);
        json.field("step_ms", step.stepMs);
        json.endObject();
    });
    json.endArray();
    json.key("damage");
    damageArray(json, summary.damage);
    json.key("date_disagreements");
    json.beginArray();
    summary.dateDisagreements.forEach([&](const DateDisagreement& d) {
        json.beginObject();
        json.field("block", d.block);
        // blockDate is in seconds and is widened and scaled to milliseconds, the unit fullTime
        // already has, so that the two can be compared as written.
        json.field("block_date", isoTime(std::int64_t{d.blockDate} * 1000));
        json.field("full_time", isoTime(d.fullTime));
        json.endObject();
    });
    json.endArray();
    json.key("midnights");
    json.beginArray();
    summary.midnights.forEach([&](const MidnightCrossing& m) {
        json.beginObject();
        json.field("block", m.block);
        json.field("at", isoTime(m.midnight));
        json.endObject();
    });
    json.endArray();
    json.key("alarms");
    json.beginArray();
    summary.forEachAlarm([&](const AlarmRun& a) {
        json.beginObject();
        runFields(json, a);
        json.field("channel", a.channel);
        json.field("name", nameIn(names, a.channel));
        json.endObject();
    });
    json.endArray();
    json.key("status_runs");
    json.beginArray();
    summary.statusRuns.forEach([&](const StatusRun& s) {
        json.beginObject();
        runFields(json, s);
        json.field("state", rec2txt::statusStateName(s.state));
        json.endObject();
    });
    json.endArray();
}

// Requires a header as well as a readable summary, since the header is dereferenced here and in
// blockArray.
void data(JsonWriter& json, const Summary& summary, const JsonReportOptions& options) {
    json.key("blocks");
    json.beginObject();
    // The number the header states and the number met in the data are kept apart, so that a
    // difference shows.
    json.field("declared", summary.header->numBlocks);
    json.field("found", summary.blocksFound);
    json.endObject();
    json.key("first_sample");
    optionalTime(json, summary.firstSample);
    json.key("last_sample");
    optionalTime(json, summary.lastSample);
    json.key("first_day");
    // The day is that of the start of the first block, not of the first sample.
    summary.firstBlockStart ? json.value(rec2txt::isoDate(*summary.firstBlockStart)) : json.null();
    json.key("span_ms");
    // The last sample's own length is added: from 1000 to 2995 ms at 5 ms per sample the span is
    // 2000 ms. lastSample must be set whenever firstSample is.
    json.value(summary.firstSample
                   ? *summary.lastSample - *summary.firstSample + summary.header->msPerSample
                   : std::int64_t{0});
    json.field("samples_per_channel", summary.samplesPerChannel);
    json.field("file_size", summary.fileSize);
    json.field("trailing_bytes", summary.trailingBytes);
    json.key("header_checks");
    json.beginArray();
    for (const HeaderCheck& c : summary.headerChecks) {
        json.beginObject();
        json.field("field", c.field);
        json.field("header", c.header);
        json.field("data", c.data);
        json.endObject();
    }
    json.endArray();
    // Made once and shared, so that alarms and channels carry the same names.
    const std::vector<std::string> names =
        channelNames(options.station, summary.header->numChannels);
    findings(json, summary, names);
    json.key("channels");
    channelArray(json, summary, names);
    // This list has an object for each block and grows with the recording, so it is written only
    // on request.
    if (options.blocks) {
        json.key("block_list");
        blockArray(json, summary);
    }
}

}  // namespace

// Leaves the object and the array open on purpose; the recordings written next become elements of
// that array.
void beginJsonDocument(JsonWriter& json) {
    json.beginObject();
    json.field("format_version", kJsonFormatVersion);
    json.key("recordings");
    json.beginArray();
}

// Closes in the reverse order of beginJsonDocument, the array first. Each recording must have
// closed its own object by then.
void endJsonDocument(JsonWriter& json) {
    json.endArray();
    json.endObject();
}

void writeJsonRecording(JsonWriter& json, const Summary& summary, int status,
                        const JsonReportOptions& options) {
    json.beginObject();
    json.field("path", summary.path);
    json.field("status", status);
    // False also for a recording whose reading failed part way. Such a recording still gets its
    // data below, because the test there is readable() alone.
    json.field("readable", summary.readable() && summary.readFailure.ok());
    // Picks the failure from the earliest stage: opening, then the header, then reading. With both
    // a header problem and a read failure, the header problem is reported. If all went well, this
    // is readFailure in its ok state, and "error" becomes null.
    const rec2txt::Status failure = !summary.openFailure.ok() ? summary.openFailure
                                    : !summary.headerProblems.empty()
                                        ? rec2txt::failed(summary.headerProblems.front())
                                        : summary.readFailure;
    json.key("error");
    failure.ok() ? json.null() : errorObject(json, failure, summary.foreignFormat);
    json.key("header");
    summary.header ? headerObject(json, summary) : json.null();
    if (options.station != nullptr) {
        json.key("station");
        writeStationJson(*options.station, json);
    }
    if (summary.readable()) {
        data(json, summary, options);
    }
    json.endObject();
}

}  // namespace rectool
