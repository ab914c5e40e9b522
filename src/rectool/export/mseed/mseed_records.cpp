#include "rectool/export/mseed/mseed_records.h"

#include <libmseed.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include "rec2txt/iso_time.h"

namespace rectool {

namespace {

// Fields of the fixed header of a data record, all big-endian.
constexpr std::size_t kSequenceDigits = 6;      // ASCII, at offset 0
constexpr std::size_t kStartTimeOffset = 20;    // BTime: year, day, hour, min, sec, 0, 1/10000 s
constexpr std::size_t kSampleCountOffset = 30;  // unsigned 16 bits
// libmseed fills a record as full as its bytes allow, and Steim-2 of small
// differences fits more samples into 65536 bytes than the 16-bit count
// can say; no call gives it more than the count can hold.
constexpr std::size_t kMostSamplesPerRecord = 65535;

void discardLogMessage(char* /*message*/) {}

std::int8_t encodingCode(MseedEncoding encoding) {
    switch (encoding) {
        case MseedEncoding::steim1:
            return DE_STEIM1;
        case MseedEncoding::int16:
            return DE_INT16;
        case MseedEncoding::int32:
            return DE_INT32;
        case MseedEncoding::steim2:
            break;
    }
    return DE_STEIM2;
}

void copyCode(char (&field)[11], const std::string& code) {
    const std::size_t length = std::min(code.size(), sizeof field - 1);
    std::memcpy(field, code.data(), length);
    field[length] = '\0';
}

struct RecordFree {
    void operator()(MSRecord* record) const {
        record->datasamples = nullptr;  // ours, not libmseed's to free
        msr_free(&record);
    }
};
using RecordPointer = std::unique_ptr<MSRecord, RecordFree>;

RecordPointer templateRecord(const MseedStream& stream) {
    RecordPointer record(msr_init(nullptr));
    if (!record) {
        return record;
    }
    copyCode(record->network, stream.network);
    copyCode(record->station, stream.station);
    copyCode(record->location, stream.location);
    copyCode(record->channel, stream.channel);
    record->dataquality = 'D';
    record->samprate = stream.sampleRate;
    record->encoding = encodingCode(stream.encoding);
    record->byteorder = 1;  // big-endian
    record->reclen = stream.recordLength;
    record->sampletype = 'i';
    return record;
}

// Where libmseed's records go; nothing may be thrown through its C frames.
struct RecordSink {
    std::vector<std::uint8_t>* out;
    bool failed = false;
};

void appendRecord(char* record, int length, void* sink) {
    auto& to = *static_cast<RecordSink*>(sink);
    if (to.failed || length < 0) {
        to.failed = true;
        return;
    }
    try {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
        to.out->insert(to.out->end(), bytes, bytes + length);
    } catch (...) {
        to.failed = true;
    }
}

// The samples of the runs of one trace, and the time of each as a record
// carries it: at rates of exact sample times the trace's (its first
// sample's full time, then one interval a sample), at others each run's own.
class ContinuousGroup {
  public:
    // samples: where they are kept, as 32-bit integers for libmseed.
    ContinuousGroup(std::span<const TimedSamples> runs, const MseedStream& stream,
                    rec2txt::UnixMs traceMs, std::vector<std::int32_t>& samples)
        : runs_(runs),
          msPerSample_(stream.msPerSample),
          exact_(rec2txt::exactSampleTimes(stream.msPerSample, stream.sampleRate)),
          traceMs_(traceMs),
          samples_(samples) {
        samples_.clear();
        for (const TimedSamples& run : runs) {
            firstIndex_.push_back(samples_.size());
            samples_.insert(samples_.end(), run.samples.begin(), run.samples.end());
        }
    }

    std::span<std::int32_t> samples() { return samples_; }

    rec2txt::UnixMs timeOf(std::size_t index) const {
        if (exact_) {
            return traceMs_ + static_cast<std::int64_t>(index) * msPerSample_;
        }
        const auto after = std::upper_bound(firstIndex_.begin(), firstIndex_.end(), index);
        const auto run = static_cast<std::size_t>(after - firstIndex_.begin()) - 1;
        return runs_[run].startMs +
               static_cast<std::int64_t>(index - firstIndex_[run]) * msPerSample_;
    }

  private:
    std::span<const TimedSamples> runs_;
    std::int32_t msPerSample_;
    bool exact_;
    rec2txt::UnixMs traceMs_;
    std::vector<std::size_t> firstIndex_;
    std::vector<std::int32_t>& samples_;
};

void putBigEndian16(std::uint8_t* at, unsigned value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void writeStartTime(std::uint8_t* record, rec2txt::UnixMs t) {
    const rec2txt::CivilTime fields = rec2txt::civilTime(t);
    std::uint8_t* at = record + kStartTimeOffset;
    putBigEndian16(at, static_cast<unsigned>(fields.year));
    putBigEndian16(at + 2, fields.dayOfYear);
    at[4] = static_cast<std::uint8_t>(fields.hour);
    at[5] = static_cast<std::uint8_t>(fields.minute);
    at[6] = static_cast<std::uint8_t>(fields.second);
    at[7] = 0;
    putBigEndian16(at + 8, fields.milli * 10);
}

std::size_t sampleCount(const std::uint8_t* record) {
    return static_cast<std::size_t>(record[kSampleCountOffset]) << 8 |
           record[kSampleCountOffset + 1];
}

// Sets the start of each record from `from` on to the full time of its
// first sample, which is sample `first` of the group.
void writeStartTimes(std::vector<std::uint8_t>& out, std::size_t from, std::int32_t recordLength,
                     const ContinuousGroup& group, std::size_t first) {
    for (std::size_t at = from; at < out.size(); at += static_cast<std::size_t>(recordLength)) {
        writeStartTime(out.data() + at, group.timeOf(first));
        first += sampleCount(out.data() + at);
    }
}

// The samples a record of plain integers holds, after its 48 bytes of
// header and 8 of blockette 1000; 0 for the Steim encodings, whose records
// hold as many as their frames take.
std::size_t samplesPerIntegerRecord(const MSRecord& record) {
    constexpr std::size_t kDataOffset = 56;
    const std::size_t data = static_cast<std::size_t>(record.reclen) - kDataOffset;
    switch (record.encoding) {
        case DE_INT16:
            return data / 2;
        case DE_INT32:
            return data / 4;
        default:
            return 0;
    }
}

// Packs the group's samples into records; with flush, all of them, the
// last record perhaps partly filled; without, only those that fill whole
// records. Returns how many it packed, or nothing when libmseed failed.
//
// libmseed leaves samples unpacked without flush only while fewer remain
// than a record of its most compact kind could hold, and for 16-bit
// integers it counts that as for 32-bit ones, so packing a partly filled
// record after all: plain integers are cut at whole records here.
std::optional<std::size_t> packGroup(MSRecord& record, ContinuousGroup& group,
                                     std::int32_t recordLength, RecordSink& sink, bool flush) {
    const std::span<std::int32_t> samples = group.samples();
    const std::size_t perRecord = samplesPerIntegerRecord(record);
    const std::size_t most =
        perRecord > 0 ? kMostSamplesPerRecord / perRecord * perRecord : kMostSamplesPerRecord;
    const std::size_t end =
        perRecord > 0 && !flush ? samples.size() / perRecord * perRecord : samples.size();
    const bool flushEnd = flush || perRecord > 0;
    std::size_t done = 0;
    while (done < end) {
        const std::size_t chunk = std::min(end - done, most);
        const bool last = done + chunk == end;
        record.datasamples = samples.data() + done;
        record.numsamples = static_cast<std::int64_t>(chunk);
        record.starttime = group.timeOf(done) * (HPTMODULUS / 1000);
        const std::size_t before = sink.out->size();
        std::int64_t packed = 0;
        if (msr_pack(&record, appendRecord, &sink, &packed, last && flushEnd ? 1 : 0, 0) < 0 ||
            sink.failed) {
            return std::nullopt;
        }
        if (packed == 0 && last && !flushEnd) {
            break;  // too few to fill a record: left for the next call
        }
        // Fewer samples than fill a record, and more to come: a record of
        // as many samples as its count can hold.
        if (packed == 0 &&
            (msr_pack(&record, appendRecord, &sink, &packed, 1, 0) < 0 || sink.failed)) {
            return std::nullopt;
        }
        writeStartTimes(*sink.out, before, recordLength, group, done);
        done += static_cast<std::size_t>(packed);
    }
    return done;
}

rec2txt::UnixMs lastTimeOf(const TimedSamples& run, std::int32_t msPerSample) {
    return run.startMs + static_cast<std::int64_t>(run.samples.size() - 1) * msPerSample;
}

// The runs of the trace that begins the runs, which implies traceMs for
// its first sample.
std::size_t runsOfTrace(const MseedStream& stream, std::span<const TimedSamples> runs,
                        rec2txt::UnixMs traceMs) {
    static const MseedTraceRule kOwnRule;
    const MseedTraceRule& rule = stream.traceRule != nullptr ? *stream.traceRule : kOwnRule;
    rec2txt::UnixMs nextMs = traceMs;
    std::size_t count = 0;
    for (; count < runs.size(); ++count) {
        if (count > 0 && rule.endsBefore(stream, lastTimeOf(runs[count - 1], stream.msPerSample),
                                         nextMs, runs[count])) {
            break;
        }
        nextMs += static_cast<std::int64_t>(runs[count].samples.size()) * stream.msPerSample;
    }
    return count;
}

std::vector<TimedSamples> nonEmpty(std::span<const TimedSamples> runs) {
    std::vector<TimedSamples> kept;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(kept),
                 [](const TimedSamples& run) { return !run.samples.empty(); });
    return kept;
}

}  // namespace

// libmseed reads the byte orders to force from the environment on the
// first records it packs, and stores them in its globals from whichever
// thread packs them; a forced order also makes headers that contradict
// their blockette 1000. Before any packing, once: none forced, so that
// each record takes the byte order it asks for. Its messages, printed
// through one shared buffer, are silenced: a failure is reported by the
// caller.
void prepareMseedPacking() {
    static const bool prepared = [] {
        MS_PACKHEADERBYTEORDER(-1);
        MS_PACKDATABYTEORDER(-1);
        ms_loginit(discardLogMessage, nullptr, discardLogMessage, nullptr);
        return true;
    }();
    static_cast<void>(prepared);
}

bool isMseedRecordLength(std::int64_t bytes) {
    return bytes >= kMinMseedRecordLength && bytes <= kMaxMseedRecordLength &&
           (bytes & (bytes - 1)) == 0;
}

bool MseedTraceRule::endsBefore(const MseedStream& stream, rec2txt::UnixMs lastMs,
                                rec2txt::UnixMs nextMs, const TimedSamples& run) const {
    if (rec2txt::continuityBetween(lastMs, run.startMs, stream.msPerSample).seam !=
        rec2txt::Seam::continuous) {
        return true;
    }
    return rec2txt::exactSampleTimes(stream.msPerSample, stream.sampleRate) &&
           rec2txt::timeStepBetween(nextMs, run.startMs, stream.msPerSample).has_value();
}

bool packMseedRecords(const MseedStream& stream, std::span<const TimedSamples> runs,
                      std::vector<std::uint8_t>& out) {
    return packMseedRecords(stream, runs, out, MseedFlush::all).has_value();
}

std::optional<std::size_t> packMseedRecords(const MseedStream& stream,
                                            std::span<const TimedSamples> runs,
                                            std::vector<std::uint8_t>& out, MseedFlush flush) {
    std::vector<std::int32_t> scratch;
    const std::optional<MseedPacked> packed = packMseedRecords(stream, runs, out, flush, scratch);
    return packed ? std::optional(packed->samples) : std::nullopt;
}

std::optional<MseedPacked> packMseedRecords(const MseedStream& stream,
                                            std::span<const TimedSamples> runs,
                                            std::vector<std::uint8_t>& out, MseedFlush flush,
                                            std::vector<std::int32_t>& scratch,
                                            std::optional<rec2txt::UnixMs> firstTraceMs) {
    if (!isMseedRecordLength(stream.recordLength) || stream.sampleRate < 1 ||
        stream.msPerSample < 1) {
        return std::nullopt;
    }
    prepareMseedPacking();
    const std::vector<TimedSamples> kept = nonEmpty(runs);
    if (kept.empty()) {
        return MseedPacked{};
    }
    RecordPointer record = templateRecord(stream);
    if (!record) {
        return std::nullopt;
    }
    const std::size_t before = out.size();
    RecordSink sink{&out};
    std::optional<MseedPacked> packed = MseedPacked{};
    try {
        rec2txt::UnixMs traceMs = firstTraceMs.value_or(kept.front().startMs);
        for (std::span<const TimedSamples> rest = kept; !rest.empty() && packed;) {
            const std::size_t count = runsOfTrace(stream, rest, traceMs);
            ContinuousGroup group(rest.first(count), stream, traceMs, scratch);
            rest = rest.subspan(count);
            // A trace that a seam ends is packed whole.
            const bool whole = !rest.empty() || flush == MseedFlush::all;
            const auto done = packGroup(*record, group, stream.recordLength, sink, whole);
            if (!done) {
                packed = std::nullopt;
                break;
            }
            packed->samples += *done;
            packed->nextTraceMs = group.timeOf(*done);
            if (!rest.empty()) {
                traceMs = rest.front().startMs;
            }
        }
    } catch (const std::bad_alloc&) {
        packed = std::nullopt;
    }
    if (!packed) {
        out.resize(before);
    }
    return packed;
}

void MseedSequence::renumber(std::span<std::uint8_t> records, std::int32_t recordLength) {
    for (std::size_t at = 0; at + kSequenceDigits <= records.size();
         at += static_cast<std::size_t>(recordLength)) {
        take(records.data() + at);
    }
}

void MseedSequence::take(std::uint8_t* digits) {
    std::int32_t number = next_;
    for (std::size_t digit = kSequenceDigits; digit-- > 0;) {
        digits[digit] = static_cast<std::uint8_t>('0' + number % 10);
        number /= 10;
    }
    next_ = next_ >= 999999 ? 1 : next_ + 1;
}

}  // namespace rectool
