// rectool/export/table: csv and tsv. Uses export, timeline and output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/header.h"
#include "rectool/export/format.h"
#include "rectool/export/name_pattern.h"
#include "rectool/export/options.h"
#include "rectool/export/table/table_rows.h"
#include "rectool/station/station_codes.h"

// csv and tsv: a header row, then one row per sample instant, in one
// output or one per channel, named by the pattern.

namespace rectool {

class TableFormat final : public FormatWriter {
  public:
    // channels: counted from 1, in column order, one output each when the
    // pattern names a channel; codes: those the names take; names: of
    // their columns, or none for "ch1" and so on.
    TableFormat(const rec2txt::FileHeader& header, ExportFormat format, TimeColumn time,
                GapMode gaps, const std::vector<std::int32_t>& channels, NamePattern pattern,
                StationCodes codes, std::optional<std::int32_t> fillValue = std::nullopt,
                const std::vector<std::string>& names = {});

    [[nodiscard]] std::size_t groups() const override { return rows_.size(); }
    [[nodiscard]] std::string outputName(std::size_t output, std::int32_t segment,
                                         rec2txt::UnixMs start) const override;
    [[nodiscard]] std::string outputChannelName(std::size_t output) const override;
    [[nodiscard]] bool namesFromSegments() const override;
    [[nodiscard]] bool splitsAtSeams() const override { return split_; }
    [[nodiscard]] std::size_t groupCapacity() const override { return groupCapacity_; }
    char* make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
               rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const override;
    void setOrigin(rec2txt::UnixMs first) override;
    [[nodiscard]] std::unique_ptr<FormatOutput> open(std::size_t output, const std::string& name,
                                                     rec2txt::UnixMs start) override;
    [[nodiscard]] bool fillsGaps() const override { return fill_; }
    void fill(FormatOutput& out, std::size_t output, rec2txt::UnixMs from,
              std::int64_t count) override;

  private:
    std::vector<TableRows> rows_;
    std::vector<std::int32_t> groupChannel_;  // 0: every channel in one output
    std::vector<std::string> names_;          // of each output's channel, when codes are known
    bool split_;
    bool fill_;
    std::string fillCell_;  // the text of a missing sample
    NamePattern pattern_;
    StationCodes codes_;
    std::size_t groupCapacity_;
};

}  // namespace rectool
