#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rectool/model/channel_rows.h"
#include "rectool/model/summary.h"

// Every sample of some channels, kept while they stay within a bound: a
// short page draws its trace through them. Past the bound they are let go
// of at once, and workers copy no more.

namespace rectool {

// Samples that follow each other one interval apart, from start.
struct SampleStretch {
    UnixMs start = 0;
    std::int64_t count = 0;
};

// Stretches kept at most: samples in more pieces than this are no trace
// to draw a line through.
inline constexpr std::size_t kMostStretches = 20000;

class SampleKeeper {
  public:
    // Of the channels given (counted from 1); at most `most` samples of
    // all of them together.
    SampleKeeper(std::vector<std::int32_t> channels, std::int32_t msPerSample,
                 std::int32_t rowsPerBlock, std::size_t most);

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: a part's samples, while they are kept.
    [[nodiscard]] std::size_t work(const ChannelRows& rows, std::span<char> out) const;
    // In file order, what work() made of a part.
    void add(const BlockPart& part, std::span<const char> made);

    // Whether every sample of the parts added is kept.
    [[nodiscard]] bool whole() const { return keeping_.load(std::memory_order_relaxed); }
    [[nodiscard]] const std::vector<SampleStretch>& stretches() const { return stretches_; }
    // The index-th channel's samples, its stretches one after another.
    [[nodiscard]] const std::vector<std::int16_t>& samples(std::size_t index) const {
        return samples_[index];
    }

  private:
    void letGo();

    std::vector<std::int32_t> channels_;
    std::int32_t msPerSample_;
    std::size_t rowsPerBlock_;
    std::size_t most_;
    std::size_t kept_ = 0;
    // Read by the workers, set by the walk's thread.
    std::atomic<bool> keeping_{true};
    std::vector<SampleStretch> stretches_;
    std::vector<std::vector<std::int16_t>> samples_;  // [index]
};

}  // namespace rectool
