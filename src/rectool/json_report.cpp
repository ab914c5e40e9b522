/*
 * Streams summaries as JSON through a JsonWriter, with no document held in between, so the order
 * of calls is the order of the output. The caller opens the document, writes its recordings and
 * then ends it. Some helpers write one complete value after a key the caller has written;
 * runFields, findings and data instead add keys to an object that is already open. Mixing up the
 * two kinds would break the nesting.
 */
#include "rectool/json_report.h"

#include "rec2txt/iso_time.h"
#include "rectool/messages.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// Takes a whole Status rather than an error alone, because describeFailure can add the system's
// reason to the message.
void errorObject(JsonWriter& json, const rec2txt::Status& status) {
    json.beginObject();
    json.key("name");
    json.value(rec2txt::errorName(status.error));
    json.key("message");
    json.value(describeFailure(status));
    json.endObject();
}

// A stored 0 counts as no time and becomes null. Other values are widened to 64 bits before the
// multiplication: 1,700,000,000 s is 1,700,000,000,000 ms, far beyond 32 bits.
void secondsOrNull(JsonWriter& json, std::uint32_t seconds) {
    if (seconds == 0) {
        json.null();
    } else {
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

// Writes null for a missing number, so that the key before it still has a value.
template <typename T>
void optionalNumber(JsonWriter& json, const std::optional<T>& number) {
    if (number) {
        json.value(*number);
    } else {
        json.null();
    }
}

// Dereferences summary.header unchecked; writeJsonRecording calls it when the header is there.
void headerObject(JsonWriter& json, const Summary& summary) {
    const rec2txt::FileHeader& h = *summary.header;
    json.beginObject();
    json.key("header_check");
    json.value(h.headerCheck);
    json.key("format_mark");
    // The mark is the low byte of the header check: 0x1234 gives 0x34, written as 52.
    json.value(h.headerCheck & 0xFFU);
    json.key("sample_rate");
    json.value(h.sampleRate);
    json.key("samples_per_second");
    json.value(h.samplesPerSecond);
    json.key("num_channels");
    json.value(h.numChannels);
    json.key("num_blocks");
    json.value(h.numBlocks);
    json.key("last_block_size");
    json.value(h.lastBlockSize);
    json.key("last_file_offset");
    json.value(h.lastFileOffset);
    json.key("first_block_time");
    secondsOrNull(json, h.firstBlockTime);
    json.key("last_block_time");
    secondsOrNull(json, h.lastBlockTime);
    json.key("ms_per_sample");
    json.value(h.msPerSample);
    json.key("flag_len");
    json.value(h.flagLen);
    json.key("problems");
    json.beginArray();
    // The problems are bare error codes, wrapped in a Status so that errorObject serves them as
    // well.
    for (const rec2txt::Error problem : summary.headerProblems) {
        errorObject(json, rec2txt::failed(problem));
    }
    json.endArray();
    json.endObject();
}

// Gaps and overlaps share one record layout; samplesKey names the count, which means missing
// samples in one and overlapping samples in the other.
void seamArray(JsonWriter& json, const RecordLog<SeamRecord>& seams, const char* samplesKey) {
    json.beginArray();
    seams.forEach([&](const SeamRecord& s) {
        json.beginObject();
        json.key("after_block");
        json.value(s.afterBlock);
        json.key("before_block");
        json.value(s.beforeBlock);
        json.key("start");
        json.value(isoTime(s.start));
        json.key("duration_ms");
        json.value(s.durationMs);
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
        json.key("block");
        json.value(d.block);
        json.key("offset");
        json.value(d.offset);
        json.key("reason");
        json.value(rec2txt::errorName(d.reason.error));
        json.key("message");
        json.value(describeFailure(d.reason));
        json.key("cut");
        json.value(d.cut);
        json.key("resumed_at");
        // Null when the damage has no resumedAt; the bytes skipped are written regardless.
        optionalNumber(json, d.resumedAt);
        json.key("skipped_bytes");
        json.value(d.skippedBytes);
        json.key("skipped_ms");
        optionalNumber(json, d.skippedMs());
        json.endObject();
    });
    json.endArray();
}

// Opens and closes no object: the caller does, and adds the key that tells an alarm run from a
// status run.
void runFields(JsonWriter& json, const BlockRun& run) {
    json.key("first_block");
    json.value(run.firstBlock);
    json.key("last_block");
    json.value(run.lastBlock);
    json.key("start");
    json.value(isoTime(run.start));
    json.key("end");
    json.value(isoTime(run.end));
}

void channelArray(JsonWriter& json, const Summary& summary) {
    json.beginArray();
    for (const ChannelFigures& c : summary.channels) {
        // Two conditions decide on null. Without samples read, all five figures from min to
        // full_scale are null. With samples read but none counted for the channel, min, max, mean
        // and rms are null while full_scale is still written, as a count. The samples key comes
        // from the summary and is written either way.
        const bool known = summary.withSamples;
        const bool any = known && c.samples > 0;
        json.beginObject();
        json.key("channel");
        json.value(c.channel);
        json.key("samples");
        json.value(summary.samplesPerChannel);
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
        json.key("block");
        json.value(b.block);
        json.key("offset");
        json.value(b.offset);
        json.key("size");
        json.value(b.size);
        json.key("block_date");
        secondsOrNull(json, b.blockDate);
        json.key("block_tick");
        json.value(b.blockTick);
        json.key("start");
        json.value(isoTime(b.start));
        json.key("samples");
        json.value(b.samplesPerChannel);
        json.key("status_flags");
        json.value(b.statusFlags);
        json.key("status");
        json.value(rec2txt::statusStateName(rec2txt::statusStateOf(b.statusFlags)));
        json.key("alarms");
        json.beginArray();
        // Lists channel numbers from 1, not flags: alarms of 0, 1, 0, 1 on four channels give [2,
        // 4]. Entries past numChannels are not looked at, and numChannels must not exceed the size
        // of the alarms array.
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

// Adds its keys to the recording's open object. Lists without entries are written as empty arrays,
// so a reader finds the same keys for every recording that has data.
void findings(JsonWriter& json, const Summary& summary) {
    json.key("gaps");
    seamArray(json, summary.gaps, "missing_samples");
    json.key("overlaps");
    seamArray(json, summary.overlaps, "overlapping_samples");
    json.key("damage");
    damageArray(json, summary.damage);
    json.key("date_disagreements");
    json.beginArray();
    summary.dateDisagreements.forEach([&](const DateDisagreement& d) {
        json.beginObject();
        json.key("block");
        json.value(d.block);
        json.key("block_date");
        json.value(isoTime(std::int64_t{d.blockDate} * 1000));
        json.key("full_time");
        json.value(isoTime(d.fullTime));
        json.endObject();
    });
    json.endArray();
    json.key("midnights");
    json.beginArray();
    summary.midnights.forEach([&](const MidnightCrossing& m) {
        json.beginObject();
        json.key("block");
        json.value(m.block);
        json.key("at");
        json.value(isoTime(m.midnight));
        json.endObject();
    });
    json.endArray();
    json.key("alarms");
    json.beginArray();
    summary.forEachAlarm([&](const AlarmRun& a) {
        json.beginObject();
        runFields(json, a);
        json.key("channel");
        json.value(a.channel);
        json.endObject();
    });
    json.endArray();
    json.key("status_runs");
    json.beginArray();
    summary.statusRuns.forEach([&](const StatusRun& s) {
        json.beginObject();
        runFields(json, s);
        json.key("state");
        json.value(rec2txt::statusStateName(s.state));
        json.endObject();
    });
    json.endArray();
}

// Uses the header unchecked, so it may run just for a readable summary, which writeJsonRecording
// sees to.
void data(JsonWriter& json, const Summary& summary, const JsonReportOptions& options) {
    json.key("blocks");
    json.beginObject();
    json.key("declared");
    json.value(summary.header->numBlocks);
    json.key("found");
    json.value(summary.blocksFound);
    json.endObject();
    json.key("first_sample");
    optionalTime(json, summary.firstSample);
    json.key("last_sample");
    optionalTime(json, summary.lastSample);
    json.key("first_day");
    summary.firstBlockStart ? json.value(rec2txt::isoDate(*summary.firstBlockStart)) : json.null();
    json.key("span_ms");
    // The last sample lasts msPerSample itself, so that is added: samples from 0 to 9,000 ms at
    // 1,000 ms each span 10,000 ms, not 9,000. lastSample is read on the strength of firstSample
    // alone, so the two must be set together.
    json.value(summary.firstSample
                   ? *summary.lastSample - *summary.firstSample + summary.header->msPerSample
                   : std::int64_t{0});
    json.key("samples_per_channel");
    json.value(summary.samplesPerChannel);
    json.key("file_size");
    json.value(summary.fileSize);
    json.key("trailing_bytes");
    json.value(summary.trailingBytes);
    json.key("header_checks");
    json.beginArray();
    for (const HeaderCheck& c : summary.headerChecks) {
        json.beginObject();
        json.key("field");
        json.value(c.field);
        json.key("header");
        json.value(c.header);
        json.key("data");
        json.value(c.data);
        json.endObject();
    }
    json.endArray();
    findings(json, summary);
    json.key("channels");
    channelArray(json, summary);
    // Without the option the key is left out altogether, not written as null or an empty list.
    if (options.blocks) {
        json.key("block_list");
        blockArray(json, summary);
    }
}

}  // namespace

// Leaves the object and its "recordings" array open for writeJsonRecording to fill;
// endJsonDocument closes both, innermost first.
void beginJsonDocument(JsonWriter& json) {
    json.beginObject();
    json.key("format_version");
    json.value(kJsonFormatVersion);
    json.key("recordings");
    json.beginArray();
}

void endJsonDocument(JsonWriter& json) {
    json.endArray();
    json.endObject();
}

// Writes one element of the "recordings" array. The status is the caller's and is written as
// given.
void writeJsonRecording(JsonWriter& json, const Summary& summary, int status,
                        const JsonReportOptions& options) {
    json.beginObject();
    json.key("path");
    json.value(summary.path);
    json.key("status");
    json.value(status);
    json.key("readable");
    // Also false when the recording opened well but reading failed later. The data below depends
    // on readable() alone, so "readable": false can stand beside the data found up to then.
    json.value(summary.readable() && summary.readFailure.ok());
    // One failure is reported, in the order in which they arise: opening, then the first header
    // problem, then reading. If none of them occurred, readFailure is ok and the error becomes
    // null.
    const rec2txt::Status failure = !summary.openFailure.ok() ? summary.openFailure
                                    : !summary.headerProblems.empty()
                                        ? rec2txt::failed(summary.headerProblems.front())
                                        : summary.readFailure;
    json.key("error");
    failure.ok() ? json.null() : errorObject(json, failure);
    json.key("header");
    summary.header ? headerObject(json, summary) : json.null();
    if (summary.readable()) {
        data(json, summary, options);
    }
    json.endObject();
}

}  // namespace rectool
