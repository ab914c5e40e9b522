// rectool/export/mseed: miniSEED records. Uses export, timeline and output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/export/mseed/mseed_records.h"
#include "rectool/station/station_codes.h"

// miniSEED: the records of every selected channel in one output. The
// workers take each block's samples of each channel out; the output packs
// them across the blocks on threads of its own (mseed_lanes.h) and writes
// the records in order.

namespace rectool {

class MseedFormat final : public FormatWriter {
  public:
    // threads that pack; 0: one per CPU.
    MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                std::int32_t recordLength, std::string path, unsigned threads);

    [[nodiscard]] std::size_t groups() const override { return layout_.channels.size(); }
    [[nodiscard]] std::size_t outputs() const override { return 1; }
    [[nodiscard]] std::size_t outputOf(std::size_t) const override { return 0; }
    [[nodiscard]] std::string outputName(std::size_t, std::int32_t,
                                         rec2txt::UnixMs) const override {
        return path_;
    }
    [[nodiscard]] bool namesFromSegments() const override { return false; }
    [[nodiscard]] bool splitsAtSeams() const override { return false; }
    // As the packer's MseedTraceRule ends them.
    [[nodiscard]] bool endsTracesAtTimeSteps() const override { return true; }
    [[nodiscard]] std::size_t groupCapacity() const override;
    [[nodiscard]] std::size_t outputMemory() const override;
    char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
               rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const override;
    [[nodiscard]] std::unique_ptr<FormatOutput> open(std::size_t output, const std::string& name,
                                                     rec2txt::UnixMs start) override;

  private:
    FieldLayout layout_;
    std::vector<MseedStream> streams_;  // one a channel
    std::string path_;
    unsigned threads_;
};

}  // namespace rectool
