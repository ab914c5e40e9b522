#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rectool/model/channel_rows.h"
#include "rectool/model/scratch_pool.h"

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
    // Of the channels given (counted from 1).
    ValueHistogram(std::vector<std::int32_t> channels, std::int32_t rowsPerBlock);

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: the counts of a part's values.
    [[nodiscard]] std::size_t work(const ChannelRows& rows, std::span<char> out) const;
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
    // A count a value, all 0 between the blocks, and the values seen.
    struct Scratch {
        std::vector<std::uint16_t> counts;
        std::vector<std::uint16_t> seen;
    };

    std::vector<std::int32_t> channels_;
    std::size_t rowsPerBlock_;
    ScratchPool<Scratch> scratch_;
    std::vector<std::uint64_t> counts_;  // [index][value + 32768]
    std::vector<std::uint64_t> totals_;
};

}  // namespace rectool
