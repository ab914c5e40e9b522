#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/command_line.h"

// The rows of a csv or tsv export: a header row, then one row per sample
// instant, a time column and one column per channel. Formatting a block's
// rows needs nothing but the block, so that blocks can be formatted apart
// and written in order.

namespace rectool {

class TableRows {
  public:
    // channels: counted from 1, in column order; origin: the instant that
    // --time seconds counts from.
    TableRows(ExportFormat format, TimeColumn time, std::vector<std::int32_t> channels,
              std::int32_t numChannels, std::int32_t msPerSample);

    [[nodiscard]] std::string headerRow() const;

    void setOrigin(rec2txt::UnixMs origin) { origin_ = origin; }
    [[nodiscard]] rec2txt::UnixMs origin() const { return origin_; }

    // Appends the rows of samples first to first + count - 1 of a block
    // starting at blockStart; interleaved holds the block's samples.
    void appendRows(std::string& out, rec2txt::UnixMs blockStart,
                    std::span<const std::int16_t> interleaved, std::int32_t first,
                    std::int32_t count) const;

  private:
    char* writeTime(char* at, rec2txt::UnixMs t, rec2txt::UnixMs& cachedDay,
                    std::string& datePrefix) const;

    char separator_;
    TimeColumn time_;
    std::vector<std::int32_t> channels_;
    std::int32_t numChannels_;
    std::int32_t msPerSample_;
    rec2txt::UnixMs origin_ = 0;
};

}  // namespace rectool
