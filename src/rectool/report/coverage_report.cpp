/*
 * Reports the coverage of a merged timeline in two forms, lines of text and one JSON document. The
 * two functions at the end fix the order of the parts, and the helpers before them walk the
 * coverage and write straight to the sink or the JSON writer, keeping nothing between calls. The
 * logs name a recording by index, which pathOf turns into a path, so the order of
 * coverage.recordings must not change once the logs are filled. The JSON helpers write bare values
 * and arrays, so the caller has to write the key first.
 */
#include "rectool/report/coverage_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/duration_text.h"
#include "rectool/output/messages.h"
#include "rectool/report/json_report.h"
#include "rectool/report/station_report.h"
#include "rectool/timeline/timeline_walk.h"

namespace rectool {

namespace {

using rec2txt::isoTime;

// The type behind std::uint64_t differs between platforms, while %llu requires unsigned long long;
// the cast keeps format and argument matched.
unsigned long long ull(std::uint64_t v) {
    return static_cast<unsigned long long>(v);
}

// The index is not checked, so it must be one of coverage.recordings. The result is a copy, and a
// c_str() taken from it inside a call lasts until that call has returned.
std::string pathOf(const Coverage& coverage, std::uint32_t file) {
    return coverage.recordings[file].path;
}

// Serves both gaps and overlaps; title and samplesWord are all that differs. The title line is
// written with a count of 0 when there are no seams.
void writeSeams(const Coverage& coverage, Sink& out, const char* title,
                const RecordLog<CoverageSeam>& seams, const char* samplesWord) {
    writeLine(out, "%s: %zu", title, seams.size());
    seams.forEach([&](const CoverageSeam& s) {
        // The two sides have a recording each, because a seam can lie between the last block of
        // one file and the first of the next.
        writeLine(out, "  %s block %llu - %s block %llu at %s: %lld ms, %lld samples %s",
                  pathOf(coverage, s.afterFile).c_str(), ull(s.seam.afterBlock),
                  pathOf(coverage, s.beforeFile).c_str(), ull(s.seam.beforeBlock),
                  isoTime(s.seam.start).c_str(), static_cast<long long>(s.seam.durationMs),
                  static_cast<long long>(s.seam.samples), samplesWord);
    });
}

void writeTimeSteps(const Coverage& coverage, Sink& out) {
    // Without a step there is no largest one to name, so the line ends at the count.
    if (coverage.timeSteps.empty()) {
        writeLine(out, "Time steps: 0");
        return;
    }
    writeLine(out, "Time steps: %zu, largest %lld ms", coverage.timeSteps.size(),
              static_cast<long long>(coverage.largestTimeStepMs));
    coverage.timeSteps.forEach([&](const FileTimeStep& t) {
        // The plus flag shows the direction of the step: 40 is written as "+40 ms" and -15 as "-15
        // ms".
        writeLine(out, "  %s block %llu: %+lld ms off the time its stretch implies",
                  pathOf(coverage, t.file).c_str(), ull(t.step.beforeBlock),
                  static_cast<long long>(t.step.stepMs));
    });
}

void writeTotals(const Coverage& coverage, Sink& out) {
    writeLine(out, "Timeline of %zu recording%s, %d channel%s at %d samples per second",
              coverage.recordings.size(), coverage.recordings.size() == 1 ? "" : "s",
              coverage.header.numChannels, coverage.header.numChannels == 1 ? "" : "s",
              coverage.header.sampleRate);
    const auto first = coverage.firstSample();
    // Everything below needs a first and a last sample, so the totals stop here without them.
    if (!first) {
        writeLine(out, "  first sample      none");
        return;
    }
    // The last sample lasts msPerSample itself, so that is added. With samples from 0 to 990 ms at
    // 10 ms each, the span is 1000 ms and not 990.
    const std::int64_t span = *coverage.lastSample() - *first + coverage.header.msPerSample;
    writeLine(out, "  first sample      %s", isoTime(*first).c_str());
    writeLine(out, "  last sample       %s", isoTime(*coverage.lastSample()).c_str());
    writeLine(out, "  span              %s", durationText(span).c_str());
    writeLine(out, "  covered           %s (%.1f %%)", durationText(coverage.coveredMs()).c_str(),
              coverage.coveredPercent());
    writeLine(out, "  samples/channel   %llu", ull(coverage.samplesPerChannel()));
}

void writeRecordings(const Coverage& coverage, Sink& out) {
    writeLine(out, "Recordings: %zu", coverage.recordings.size());
    for (const CoveredRecording& r : coverage.recordings) {
        // Built up first because both forms of the line end with it. Extras appear when they are
        // not zero, as in "3 blocks, 12 bytes after the last whole block, 1 damaged".
        std::string what = std::to_string(r.blocks) + " blocks";
        if (r.trailingBytes > 0) {
            what += ", " + std::to_string(r.trailingBytes) + " bytes after the last whole block";
        }
        if (r.damage > 0) {
            what += ", " + std::to_string(r.damage) + " damaged";
        }
        // firstSample stands for lastSample too, which is dereferenced without a test of its own.
        if (r.firstSample) {
            writeLine(out, "  %s: %s to %s, %s", r.path.c_str(), isoTime(*r.firstSample).c_str(),
                      isoTime(*r.lastSample).c_str(), what.c_str());
        } else {
            writeLine(out, "  %s: no samples, %s", r.path.c_str(), what.c_str());
        }
    }
}

void writeStretches(const Coverage& coverage, Sink& out) {
    writeLine(out, "Stretches: %zu", coverage.stretches.size());
    coverage.stretches.forEach([&](const Stretch& s) {
        // Equal indexes mean that the stretch lies in one recording, whose path is then written
        // once. Otherwise the line names the first and the last recording, not those between them.
        const std::string files =
            s.firstFile == s.lastFile
                ? pathOf(coverage, s.firstFile)
                : pathOf(coverage, s.firstFile) + " to " + pathOf(coverage, s.lastFile);
        writeLine(out, "  %s to %s: %llu samples, %s", isoTime(s.start).c_str(),
                  isoTime(s.end).c_str(), ull(s.samples), files.c_str());
    });
}

void writeDamage(const Coverage& coverage, Sink& out) {
    writeLine(out, "Damage: %zu", coverage.damage.size());
    coverage.damage.forEach([&](const FileDamage& d) {
        // What was passed over is told only where reading resumed after the damage; otherwise the
        // line ends with the reason.
        const std::string after = d.damage.resumedAt ? "; " + passedOverText(d.damage) : "";
        writeLine(out, "  %s block %llu at offset %llu: %s%s", pathOf(coverage, d.file).c_str(),
                  ull(d.damage.block), ull(d.damage.offset),
                  describeFailure(d.damage.reason).c_str(), after.c_str());
    });
}

void writeChannels(const Coverage& coverage, Sink& out, const std::vector<std::string>& names) {
    // Without this return the table would show figures that were not computed as if they were
    // results.
    if (!coverage.withSamples) {
        writeLine(out, "Channels: figures not computed (--no-samples)");
        return;
    }
    writeLine(out, "Channels");
    // The widths here are repeated in both row formats below; a change to one has to be made in
    // all three, or the columns drift apart.
    writeLine(out, "  %-7s %12s %7s %7s %10s %10s %10s", "channel", "samples", "min", "max", "mean",
              "rms", "full scale");
    for (const ChannelFigures& c : coverage.channels) {
        // A channel without samples has no minimum, maximum, mean or rms, so dashes take their
        // places, while the two counts are written as 0.
        if (c.samples == 0) {
            writeLine(out, "  %-7s %12d %7s %7s %10s %10s %10d", nameIn(names, c.channel).c_str(),
                      0, "-", "-", "-", "-", 0);
            continue;
        }
        writeLine(out, "  %-7s %12llu %7d %7d %10.3f %10.3f %10llu",
                  nameIn(names, c.channel).c_str(), ull(c.samples), c.min, c.max, c.mean(), c.rms(),
                  ull(c.fullScale));
    }
}

// An absent time becomes null instead of a missing member, so the objects keep the same keys
// whether or not there are samples.
void optionalTime(JsonWriter& json, const std::optional<UnixMs>& t) {
    t ? json.value(isoTime(*t)) : json.null();
}

// samplesKey is a parameter because the key differs by kind: missing_samples for gaps,
// overlapping_samples for overlaps.
void seamArray(JsonWriter& json, const Coverage& coverage, const RecordLog<CoverageSeam>& seams,
               const char* samplesKey) {
    json.beginArray();
    seams.forEach([&](const CoverageSeam& s) {
        json.beginObject();
        json.field("after_recording", pathOf(coverage, s.afterFile));
        json.field("after_block", s.seam.afterBlock);
        json.field("before_recording", pathOf(coverage, s.beforeFile));
        json.field("before_block", s.seam.beforeBlock);
        json.field("start", isoTime(s.seam.start));
        json.field("duration_ms", s.seam.durationMs);
        json.key(samplesKey);
        json.value(s.seam.samples);
        json.endObject();
    });
    json.endArray();
}

void recordingArray(JsonWriter& json, const Coverage& coverage) {
    json.beginArray();
    for (const CoveredRecording& r : coverage.recordings) {
        json.beginObject();
        json.field("path", r.path);
        json.field("blocks", r.blocks);
        json.field("samples_per_channel", r.samplesPerChannel);
        json.key("first_sample");
        optionalTime(json, r.firstSample);
        json.key("last_sample");
        optionalTime(json, r.lastSample);
        json.field("trailing_bytes", r.trailingBytes);
        json.field("damage", r.damage);
        json.endObject();
    }
    json.endArray();
}

void stretchArray(JsonWriter& json, const Coverage& coverage) {
    json.beginArray();
    coverage.stretches.forEach([&](const Stretch& s) {
        json.beginObject();
        json.field("start", isoTime(s.start));
        json.field("end", isoTime(s.end));
        json.field("samples", s.samples);
        json.field("first_recording", pathOf(coverage, s.firstFile));
        json.field("last_recording", pathOf(coverage, s.lastFile));
        json.endObject();
    });
    json.endArray();
}

void damageArray(JsonWriter& json, const Coverage& coverage) {
    json.beginArray();
    coverage.damage.forEach([&](const FileDamage& fd) {
        const Damage& d = fd.damage;
        json.beginObject();
        json.field("recording", pathOf(coverage, fd.file));
        json.field("block", d.block);
        json.field("offset", d.offset);
        // reason is the name of the error, fit for a program to compare, while message describes
        // the same failure in words.
        json.field("reason", rec2txt::errorName(d.reason.error));
        json.field("message", describeFailure(d.reason));
        json.field("cut", d.cut);
        json.key("resumed_at");
        // null says that reading did not resume after this damage. skipped_ms likewise is null
        // when no time can be given, which keeps it distinct from a skip of 0 ms.
        d.resumedAt ? json.value(*d.resumedAt) : json.null();
        json.field("skipped_bytes", d.skippedBytes);
        json.key("skipped_ms");
        d.skippedMs() ? json.value(*d.skippedMs()) : json.null();
        json.endObject();
    });
    json.endArray();
}

void channelArray(JsonWriter& json, const Coverage& coverage,
                  const std::vector<std::string>& names) {
    json.beginArray();
    for (const ChannelFigures& c : coverage.channels) {
        // Minimum, maximum, mean and rms need computed figures and at least one sample. If either
        // is lacking they are written as null.
        const bool any = coverage.withSamples && c.samples > 0;
        json.beginObject();
        json.field("channel", c.channel);
        json.field("name", nameIn(names, c.channel));
        // Taken from the timeline and not from c.samples, so the number does not hang on the
        // channel's own figures.
        json.field("samples", coverage.samplesPerChannel());
        json.key("min");
        any ? json.value(c.min) : json.null();
        json.key("max");
        any ? json.value(c.max) : json.null();
        json.key("mean");
        any ? json.value(c.mean()) : json.null();
        json.key("rms");
        any ? json.value(c.rms()) : json.null();
        json.key("full_scale");
        // Tests withSamples alone, because a count is still meaningful for a channel without
        // samples, where the figures before it are null.
        coverage.withSamples ? json.value(c.fullScale) : json.null();
        json.endObject();
    }
    json.endArray();
}

}  // namespace

// The totals come first, then the optional station and the details in a fixed order. A null
// station drops its section but is still passed to channelNames, which has to cope with it.
void writeCoverageText(const Coverage& coverage, Sink& out, const StationMetadata* station) {
    writeTotals(coverage, out);
    if (station != nullptr) {
        writeStationText(*station, out);
    }
    writeRecordings(coverage, out);
    writeStretches(coverage, out);
    writeSeams(coverage, out, "Gaps", coverage.gaps, "missing");
    writeSeams(coverage, out, "Overlaps", coverage.overlaps, "overlapping");
    writeTimeSteps(coverage, out);
    writeDamage(coverage, out);
    // Unlike the other counts, this line is left out when it would be 0.
    if (coverage.leftOut > 0) {
        writeLine(out, "Left out: %zu recordings that could not be read", coverage.leftOut);
    }
    writeChannels(coverage, out, channelNames(station, coverage.header.numChannels));
}

// The document has one outer object with the format version and, under "merged", a second one that
// holds the rest. Both stay open until the two closing calls at the end.
void writeCoverageJson(const Coverage& coverage, JsonWriter& json, const StationMetadata* station) {
    const auto first = coverage.firstSample();
    json.beginObject();
    json.field("format_version", kJsonFormatVersion);
    json.key("merged");
    json.beginObject();
    json.field("status", coverage.status());
    json.field("num_channels", coverage.header.numChannels);
    json.field("sample_rate", coverage.header.sampleRate);
    json.key("first_sample");
    optionalTime(json, first);
    json.key("last_sample");
    optionalTime(json, coverage.lastSample());
    json.key("span_ms");
    // The same sum as in the text report, including the length of the last sample. Without samples
    // the span is 0, while the two times before it are null.
    json.value(first ? *coverage.lastSample() - *first + coverage.header.msPerSample
                     : std::int64_t{0});
    json.field("covered_ms", coverage.coveredMs());
    json.field("coverage_percent", coverage.coveredPercent());
    json.field("samples_per_channel", coverage.samplesPerChannel());
    json.field("left_out", std::uint64_t{coverage.leftOut});
    if (station != nullptr) {
        json.key("station");
        writeStationJson(*station, json);
    }
    json.key("recordings");
    recordingArray(json, coverage);
    json.key("stretches");
    stretchArray(json, coverage);
    json.key("gaps");
    seamArray(json, coverage, coverage.gaps, "missing_samples");
    json.key("overlaps");
    seamArray(json, coverage, coverage.overlaps, "overlapping_samples");
    json.key("time_steps");
    // A time step has just three members and is written in this one place, so its array has no
    // helper.
    json.beginArray();
    coverage.timeSteps.forEach([&](const FileTimeStep& t) {
        json.beginObject();
        json.field("recording", pathOf(coverage, t.file));
        json.field("before_block", t.step.beforeBlock);
        json.field("step_ms", t.step.stepMs);
        json.endObject();
    });
    json.endArray();
    json.key("damage");
    damageArray(json, coverage);
    json.key("channels");
    channelArray(json, coverage, channelNames(station, coverage.header.numChannels));
    json.endObject();
    json.endObject();
}

}  // namespace rectool
