// rectool/export/sac: SAC files. Uses export, timeline and output.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rectool/export/field_layout.h"
#include "rectool/export/format.h"
#include "rectool/export/name_pattern.h"
#include "rectool/station/station.h"

// SAC: one file per selected channel and continuous segment, named by the
// pattern, or in the field's way (output_names.h) without one.

namespace rectool {

class SacFormat final : public FormatWriter {
  public:
    // station: of the layout's channels, in their order. No pattern: the
    // field's names.
    SacFormat(FieldLayout layout, StationMetadata station, std::optional<NamePattern> pattern);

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
    std::optional<NamePattern> pattern_;
    std::size_t groupCapacity_;
    // The segments of each channel that start in each second, in order,
    // for the field's names: the same on every pass over the recording.
    mutable std::map<std::pair<std::size_t, std::int64_t>, std::vector<std::int32_t>> seconds_;
};

}  // namespace rectool
