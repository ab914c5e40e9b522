// rectool/export/mseed: miniSEED records. Uses export, timeline and output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/export/mseed/mseed_records.h"
#include "rectool/export/name_pattern.h"
#include "rectool/export/options.h"
#include "rectool/output/output_guard.h"
#include "rectool/station/station_codes.h"

// miniSEED: the records of every selected channel in one output, or in
// files that a pattern names: one per channel ({channel} or {code}), per
// segment ({segment} or {start}), per day ({doy} or {day}, records cut at
// midnight) or per hour ({hour}). The workers take each block's samples of
// each channel out; each file packs them across the blocks on threads of
// its own (mseed_lanes.h) and writes the records in order.

namespace rectool {

// The encoding an export's option names.
[[nodiscard]] inline MseedEncoding mseedEncodingOf(RecordEncoding encoding) {
    switch (encoding) {
        case RecordEncoding::steim1:
            return MseedEncoding::steim1;
        case RecordEncoding::int16:
            return MseedEncoding::int16;
        case RecordEncoding::int32:
            return MseedEncoding::int32;
        case RecordEncoding::steim2:
            break;
    }
    return MseedEncoding::steim2;
}

class MseedFormat final : public FormatWriter {
  public:
    // threads that pack; 0: one per CPU.
    MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                std::int32_t recordLength, std::string path, unsigned threads);
    // Files named by the pattern; none of them may be a file the guard
    // refuses (the recordings, the station file).
    MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                std::int32_t recordLength, NamePattern pattern, OutputGuard guard,
                unsigned threads);

    [[nodiscard]] std::size_t groups() const override { return layout_.channels.size(); }
    [[nodiscard]] std::size_t outputs() const override { return perChannel_ ? groups() : 1; }
    [[nodiscard]] std::size_t outputOf(std::size_t group) const override {
        return perChannel_ ? group : 0;
    }
    [[nodiscard]] std::string outputName(std::size_t output, std::int32_t segment,
                                         rec2txt::UnixMs start) const override;
    [[nodiscard]] std::string outputChannelName(std::size_t output) const override;
    [[nodiscard]] bool namesFromSegments() const override { return bySegment_; }
    [[nodiscard]] bool splitsAtSeams() const override { return bySegment_; }
    // As the packer's MseedTraceRule ends them.
    [[nodiscard]] bool endsTracesAtTimeSteps() const override { return true; }
    [[nodiscard]] std::size_t groupCapacity() const override;
    [[nodiscard]] std::size_t outputMemory() const override;
    char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
               rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const override;
    [[nodiscard]] std::unique_ptr<FormatOutput> open(std::size_t output, const std::string& name,
                                                     rec2txt::UnixMs start) override;

    // The streams of an output's channels.
    [[nodiscard]] std::vector<MseedStream> streamsOf(std::size_t output) const;

  private:
    FieldLayout layout_;
    StationCodes codes_;
    std::vector<MseedStream> streams_;  // one a channel
    std::string path_;
    std::optional<NamePattern> pattern_;
    std::optional<OutputGuard> guard_;  // of a pattern's files
    bool perChannel_ = false;
    bool bySegment_ = false;
    std::int64_t spanMs_ = 0;   // of a file, with a day's or an hour's placeholder
    std::int32_t segment_ = 0;  // being opened
    unsigned threads_;
};

}  // namespace rectool
