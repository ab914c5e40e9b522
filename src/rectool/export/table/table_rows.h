#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/options.h"

// The rows of a csv or tsv export: a header row, then one row per sample
// instant, a time column and one column per channel. Formatting a block's
// rows needs nothing but the block, so that blocks can be formatted apart
// and written in order.

namespace rectool {

// The text of every sample value, so that a value costs one 8-byte copy.
struct ValueTexts {
    ValueTexts();
    std::vector<std::array<char, 8>> text;
    std::vector<std::uint8_t> length;
};

class TableRows {
  public:
    // channels: counted from 1, in column order; names: of their columns,
    // or none for "ch1" and so on; origin: the instant that --time seconds
    // counts from.
    TableRows(ExportFormat format, TimeColumn time, std::vector<std::int32_t> channels,
              std::int32_t numChannels, std::int32_t msPerSample,
              std::shared_ptr<const ValueTexts> values, std::vector<std::string> names = {});

    [[nodiscard]] std::string headerRow() const;

    void setOrigin(rec2txt::UnixMs origin) { origin_ = origin; }
    [[nodiscard]] rec2txt::UnixMs origin() const { return origin_; }

    // The most bytes a row can take, of these rows and of rows of n channels.
    [[nodiscard]] std::size_t rowCapacity() const { return rowCapacityFor(channels_.size()); }
    [[nodiscard]] static std::size_t rowCapacityFor(std::size_t channels);

    // Writes the rows of samples first to first + count - 1 of a block
    // starting at blockStart at `at`, which has room for count rows;
    // interleaved holds the block's samples. Returns the end of what it wrote.
    char* writeRows(char* at, rec2txt::UnixMs blockStart, std::span<const std::int16_t> interleaved,
                    std::int32_t first, std::int32_t count) const;

    // count rows of missing samples from instant from on, one interval
    // apart, each cell holding `cell`; at has room for them.
    char* writeFillRows(char* at, rec2txt::UnixMs from, std::int32_t count,
                        std::string_view cell) const;
    [[nodiscard]] std::int32_t msPerSample() const { return msPerSample_; }

    // The same, appended to out.
    void appendRows(std::string& out, rec2txt::UnixMs blockStart,
                    std::span<const std::int16_t> interleaved, std::int32_t first,
                    std::int32_t count) const;

  private:
    class TimeCells;
    char* writeSeconds(char* at, rec2txt::UnixMs t) const;

    char separator_;
    TimeColumn time_;
    std::vector<std::int32_t> channels_;
    std::vector<std::string> names_;  // of the columns; empty: by number
    std::int32_t numChannels_;
    std::int32_t msPerSample_;
    rec2txt::UnixMs origin_ = 0;
    std::shared_ptr<const ValueTexts> values_;
};

}  // namespace rectool
