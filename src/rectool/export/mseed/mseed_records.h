#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"

// miniSEED 2 data records (quality D, big-endian, a blockette 1000 and no
// other) for the samples of one channel, packed by libmseed. Built only
// with libmseed (REC2TXT_HAVE_MSEED).
//
// Packing keeps no state between calls and shares nothing mutable, so
// that workers pack blocks at once: each call's records are whole, the
// last of them perhaps partly filled, and numbered from 1. The one thread
// that writes the output in order then gives them their sequence numbers
// over the whole output with MseedSequence, which rewrites six digits a
// record.

namespace rectool {

enum class MseedEncoding : std::uint8_t { steim2, steim1, int16, int32 };

inline constexpr std::int32_t kMinMseedRecordLength = 256;
inline constexpr std::int32_t kMaxMseedRecordLength = 65536;
inline constexpr std::int32_t kDefaultMseedRecordLength = 4096;

// A power of two from 256 to 65536.
[[nodiscard]] bool isMseedRecordLength(std::int64_t bytes);

class MseedTraceRule;

// What every record of one channel's trace carries.
struct MseedStream {
    std::string network;  // the checked codes (station_codes.h)
    std::string station;
    std::string location;  // may be empty
    std::string channel;
    std::int32_t sampleRate = 0;   // the recording's, 1 to 1000
    std::int32_t msPerSample = 0;  // its sample spacing on the full times
    MseedEncoding encoding = MseedEncoding::steim2;
    std::int32_t recordLength = kDefaultMseedRecordLength;  // isMseedRecordLength
    // Where traces end; none: MseedTraceRule's own rule.
    const MseedTraceRule* traceRule = nullptr;
};

// A run of samples of the channel: sample i lies at startMs + i * msPerSample.
struct TimedSamples {
    rec2txt::UnixMs startMs = 0;
    std::span<const std::int16_t> samples;
};

// The one place where a channel's trace of records ends, so that no
// record spans a gap or an overlap and no sample lies more than half an
// interval from its full time: at a gap or an overlap between two runs
// (rec2txt::continuityBetween), and, at rates of exact sample times
// (rec2txt::exactSampleTimes), where a run starts more than half an
// interval from the time the trace implies for it (rec2txt::timeStepBetween),
// small steps that add up included. A trace's records carry the times it
// implies: its first sample's full time, then one interval a sample; at
// other rates each record carries the full time of its first sample. A
// caller that ends traces at more places (at midnight, say, with its runs
// cut there) extends endsBefore and keeps what this one ends.
class MseedTraceRule {
  public:
    virtual ~MseedTraceRule() = default;
    // Whether the trace whose last sample lies at lastMs, and which implies
    // nextMs for the sample after it, ends before the run.
    [[nodiscard]] virtual bool endsBefore(const MseedStream& stream, rec2txt::UnixMs lastMs,
                                          rec2txt::UnixMs nextMs, const TimedSamples& run) const;
};

// Sets libmseed up for packing on several threads: call it once on the
// thread that starts the workers, before it starts them (calling it again
// does nothing). packMseedRecords calls it too, but only the call before
// the workers start orders its writes before their reads for a checker
// such as helgrind, which sees the reads inside libmseed.
void prepareMseedPacking();

// Packs runs that follow each other in time (one block's samples, or those
// of a few consecutive blocks) into whole records appended to out. Records
// run on across a continuous seam between runs; a gap or an overlap there
// (rec2txt::continuityBetween) ends them, so that no record spans one. Each
// record starts at the full time of its first sample. False, with nothing
// appended, for a stream outside the limits above, or when libmseed fails
// (which it does only when out of memory).
[[nodiscard]] bool packMseedRecords(const MseedStream& stream, std::span<const TimedSamples> runs,
                                    std::vector<std::uint8_t>& out);

enum class MseedFlush : std::uint8_t {
    all,           // every sample, the last record perhaps partly filled
    wholeRecords,  // at the end, only the samples that fill whole records
};

// The same, but that with MseedFlush::wholeRecords the samples at the end
// of the last trace that do not fill a whole record are left unpacked, to
// be packed with the samples that follow them. Returns how many samples
// from the start of the runs the records hold; nothing, with nothing
// appended, where the call above returns false.
[[nodiscard]] std::optional<std::size_t> packMseedRecords(const MseedStream& stream,
                                                          std::span<const TimedSamples> runs,
                                                          std::vector<std::uint8_t>& out,
                                                          MseedFlush flush);

// What a call packed: how many samples from the start of the runs the
// records hold, and the time the last trace implies for the first sample
// left, for the call that packs it.
struct MseedPacked {
    std::size_t samples = 0;
    rec2txt::UnixMs nextTraceMs = 0;
};

// The same, with the samples kept as libmseed takes them in scratch, whose
// memory serves the next calls. Runs that go on with a trace an earlier
// call packed part of give traceMs: the time it implies for their first
// sample (MseedPacked::nextTraceMs); none begin a trace.
[[nodiscard]] std::optional<MseedPacked> packMseedRecords(
    const MseedStream& stream, std::span<const TimedSamples> runs, std::vector<std::uint8_t>& out,
    MseedFlush flush, std::vector<std::int32_t>& scratch,
    std::optional<rec2txt::UnixMs> traceMs = std::nullopt);

// Sequence numbers over a whole output, 1 to 999999 and on from 1 again.
class MseedSequence {
  public:
    MseedSequence() = default;
    // Numbering on from `next`, after the records of a file that stay.
    explicit MseedSequence(std::int32_t next) : next_(next) {}
    // Numbers the records in order; records holds whole records of
    // recordLength bytes, as packMseedRecords appended them.
    void renumber(std::span<std::uint8_t> records, std::int32_t recordLength);
    // Writes the next number as the six digits at `digits`, and counts on.
    void take(std::uint8_t* digits);

    [[nodiscard]] std::int32_t next() const { return next_; }

  private:
    std::int32_t next_ = 1;
};

}  // namespace rectool
