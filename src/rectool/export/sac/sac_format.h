// rectool/export/sac: SAC files. Uses export, timeline and output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/station/station.h"

// SAC: one file per selected channel and continuous segment, named by the
// pattern with {channel}, {code}, {segment} and {start}.

namespace rectool {

class SacFormat final : public FormatWriter {
  public:
    // station: of the layout's channels, in their order.
    SacFormat(FieldLayout layout, StationMetadata station, std::string pattern);

    [[nodiscard]] std::size_t groups() const override { return layout_.channels.size(); }
    [[nodiscard]] std::string outputName(std::size_t output, std::int32_t segment,
                                         rec2txt::UnixMs start) const override;
    [[nodiscard]] std::string outputChannelName(std::size_t output) const override;
    [[nodiscard]] bool namesFromSegments() const override { return true; }
    [[nodiscard]] bool splitsAtSeams() const override { return true; }
    [[nodiscard]] bool endsTracesAtTimeSteps() const override { return true; }
    [[nodiscard]] std::size_t groupCapacity() const override { return groupCapacity_; }
    char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
               rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const override;
    [[nodiscard]] std::unique_ptr<FormatOutput> open(std::size_t output, const std::string& name,
                                                     rec2txt::UnixMs start) override;

  private:
    FieldLayout layout_;
    StationMetadata station_;
    std::string pattern_;
    std::size_t groupCapacity_;
};

}  // namespace rectool
