#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// How often each value occurs among the samples of some channels, exactly,
// for the range that holds all but the rarest of them. Workers count each
// block's values, as (value, count) pairs where the block holds few
// distinct values, as its samples where it holds many; the walk's thread
// adds them up into one count a value and channel.

namespace rectool {

// The least and the greatest of some values; empty without values.
struct ValueRange {
    bool any = false;
    std::int16_t low = 0;
    std::int16_t high = 0;
};

class ValueHistogram {
  public:
    // Of the channels given (counted from 1) of samples of numChannels.
    ValueHistogram(std::vector<std::int32_t> channels, std::int32_t numChannels,
                   std::int32_t rowsPerBlock);

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: the counts of rows of samples (every channel, interleaved).
    [[nodiscard]] std::size_t work(std::span<const std::int16_t> samples, std::int32_t rows,
                                   std::span<char> out) const;
    // In file order, what work() made.
    void add(std::span<const char> made);

    // For the index-th channel given: the values from the one below which
    // lie at most a share `tail` of its samples to the one above which lie
    // as many.
    [[nodiscard]] ValueRange range(std::size_t index, double tail) const;
    [[nodiscard]] std::uint64_t samples(std::size_t index) const { return totals_[index]; }
    // How many of its samples are `value`.
    [[nodiscard]] std::uint64_t count(std::size_t index, std::int16_t value) const;

  private:
    std::vector<std::int32_t> channels_;
    std::size_t numChannels_;
    std::size_t rowsPerBlock_;
    std::vector<std::uint64_t> counts_;  // [index][value + 32768]
    std::vector<std::uint64_t> totals_;
};

}  // namespace rectool
