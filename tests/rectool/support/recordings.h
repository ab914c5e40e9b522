#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/recording_writer.h"

// Small recordings for rectool's tests: 2 channels at 10 samples per
// second, blocks placed on full times from 2025-12-01T10:00:00Z onward.

inline constexpr std::int64_t kDay1 = 1764547200000;  // 2025-12-01T00:00:00Z in ms
inline constexpr std::int64_t kTen = kDay1 + 10 * 3600000;

class Series {
  public:
    explicit Series(std::int64_t startMs = kTen, HeaderFields header = defaultHeader());

    static HeaderFields defaultHeader();

    // A block of samplesPerChannel samples per channel at the next start;
    // the next block then follows without a gap.
    Series& block(std::int32_t samplesPerChannel = 20, BlockFields extras = {});
    // count such blocks one after another.
    Series& blocks(int count, std::int32_t samplesPerChannel);
    // A block of these interleaved samples.
    Series& samples(const std::vector<std::int16_t>& interleaved, BlockFields extras = {});
    // Moves the next block's start by ms (negative: an overlap).
    Series& shift(std::int64_t ms);
    // A block whose check id is wrong, as damage in the middle of a file.
    Series& damaged(std::int32_t samplesPerChannel = 20);
    Series& tail(std::vector<std::uint8_t> bytes);

    std::int64_t next() const { return next_; }
    RecordingWriter& writer() { return writer_; }
    void save(const std::string& path, std::size_t limit = SIZE_MAX) const;

    // The value of sample i (counted over the whole series) of channel c.
    static std::int16_t valueOf(std::int64_t i, std::int32_t channel);

  private:
    BlockFields fieldsAt(BlockFields extras) const;

    RecordingWriter writer_;
    std::int64_t next_;
    std::int64_t sampleIndex_ = 0;
    std::int32_t channels_;
    std::int32_t msPerSample_;
};
