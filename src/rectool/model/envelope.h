#pragma once

#include <cstdint>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/model/summary.h"

// The min/max envelope of every channel over the recording, in a fixed
// number of columns whatever its length, collected on the walk that makes
// the summary: workers reduce each block to short groups of samples, and
// the groups go into a grid of time buckets that grows coarser, two
// buckets into one, as the recording turns out longer. The grid holds
// about 16 MB, so that a day of 8 channels at 200 per second keeps
// buckets of 640 ms.

namespace rectool {

struct Column {
    std::int16_t min = 0;
    std::int16_t max = 0;
    bool any = false;
};

struct Envelope {
    UnixMs start = 0;
    UnixMs end = 0;  // exclusive
    std::int32_t columns = 0;
    std::vector<std::vector<Column>> channels;  // [channel - 1][column]

    // The column of instant t, clamped to the envelope.
    [[nodiscard]] std::int32_t columnOf(UnixMs t) const;
};

inline constexpr std::int32_t kMostColumns = 2000;

class EnvelopeCollector {
  public:
    // Groups of at least fewestPerGroup samples, where a walk's length is
    // known to make the grid's buckets wider than several of them.
    EnvelopeCollector(std::int32_t numChannels, std::int32_t msPerSample,
                      std::int32_t fewestPerGroup = 1);

    // The group size at which the buckets of a walk of at least this many
    // samples of each channel still hold eight groups.
    [[nodiscard]] static std::int32_t groupFor(std::int32_t numChannels,
                                               std::int64_t samplesPerChannel);

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: a part's rows of every channel, reduced to groups.
    [[nodiscard]] std::size_t work(const BlockPart& part, std::span<const std::int16_t> samples,
                                   std::span<char> out) const;
    // In file order, what work() made of a part.
    void onPart(const BlockPart& part, std::span<const char> made);

    // The envelope from the first sample to one interval after the last,
    // in at most `columns` columns (fewer when there are fewer samples).
    [[nodiscard]] Envelope envelope(std::int32_t columns) const;
    // The most columns over the samples that are each as wide as a bucket
    // of the grid at least, so that every one of them holds what it spans.
    [[nodiscard]] std::int64_t sharpColumns() const;
    [[nodiscard]] std::uint64_t samplesPerChannel() const { return samples_; }

  private:
    void place(UnixMs t, const std::int16_t* minMax);
    [[nodiscard]] std::int64_t bucketOf(UnixMs t) const;
    void coarsen();
    Column& cell(std::int64_t bucket, std::size_t channel);
    [[nodiscard]] const Column& cell(std::int64_t bucket, std::size_t channel) const;

    std::size_t channels_;
    std::int32_t msPerSample_;
    std::int32_t fewestPerGroup_;
    std::uint64_t samples_ = 0;  // of one channel
    UnixMs start_ = 0;           // of the earliest sample
    UnixMs end_ = 0;             // one interval after the latest
    // The grid: buckets lo_ to hi_ of width_ ms from anchor_, in a ring.
    bool empty_ = true;
    UnixMs anchor_ = 0;
    std::int64_t width_;
    std::int64_t lo_ = 0;
    std::int64_t hi_ = 0;
    std::int64_t buckets_;       // in the ring
    std::vector<Column> cells_;  // [bucket in the ring][channel]
    std::vector<Column> spare_;  // what coarsen() fills, kept for the next
};

}  // namespace rectool
