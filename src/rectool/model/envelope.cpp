#include "rectool/model/envelope.h"

#include <algorithm>
#include <cstring>

namespace rectool {

namespace {

// The grid's memory, whatever the channels, within bounds of buckets.
constexpr std::size_t kGridBytes = std::size_t{16} << 20;
constexpr std::int64_t kFewestBuckets = 65536;
constexpr std::int64_t kMostBuckets = std::int64_t{1} << 19;

std::int64_t bucketsFor(std::size_t channels) {
    std::int64_t buckets = kFewestBuckets;
    while (buckets < kMostBuckets &&
           static_cast<std::size_t>(buckets) * 2 * channels * sizeof(Column) <= kGridBytes) {
        buckets *= 2;
    }
    return buckets;
}
// Groups a block is reduced to at most, so that a recording of one block
// still fills the columns of a plot.
constexpr std::int32_t kGroupsPerBlock = 2048;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void merge(Column& into, std::int16_t low, std::int16_t high) {
    into.min = into.any ? std::min(into.min, low) : low;
    into.max = into.any ? std::max(into.max, high) : high;
    into.any = true;
}

// What work() makes of a block: its group size, then for each group the
// minimum and maximum of every channel.
struct GroupsHeader {
    std::int32_t groups = 0;
    std::int32_t samplesPerGroup = 0;
};

}  // namespace

std::int32_t Envelope::columnOf(UnixMs t) const {
    if (end <= start || t <= start) {
        return 0;
    }
    if (t >= end) {
        return columns - 1;
    }
    // Wide: spans of years times a few thousand columns stay far inside 64 bits.
    return static_cast<std::int32_t>((t - start) * columns / (end - start));
}

EnvelopeCollector::EnvelopeCollector(std::int32_t numChannels, std::int32_t msPerSample,
                                     std::int32_t fewestPerGroup)
    : channels_(static_cast<std::size_t>(std::max(numChannels, 1))),
      msPerSample_(std::max(msPerSample, 1)),
      fewestPerGroup_(std::max(fewestPerGroup, 1)),
      width_(msPerSample_),
      buckets_(bucketsFor(channels_)),
      cells_(static_cast<std::size_t>(buckets_) * channels_) {}

std::size_t EnvelopeCollector::madeCapacity() const {
    return sizeof(GroupsHeader) +
           static_cast<std::size_t>(kGroupsPerBlock) * channels_ * 2 * sizeof(std::int16_t);
}

std::size_t EnvelopeCollector::work(const BlockPart& part, std::span<const std::int16_t> samples,
                                    std::span<char> out) const {
    const auto rows = static_cast<std::size_t>(part.rows);
    if (rows == 0 || out.size() < madeCapacity()) {
        return 0;
    }
    GroupsHeader header;
    header.samplesPerGroup =
        std::max(fewestPerGroup_,
                 static_cast<std::int32_t>((rows + static_cast<std::size_t>(kGroupsPerBlock) - 1) /
                                           kGroupsPerBlock));
    const auto perGroup = static_cast<std::size_t>(header.samplesPerGroup);
    header.groups = static_cast<std::int32_t>((rows + perGroup - 1) / perGroup);
    std::memcpy(out.data(), &header, sizeof header);
    std::vector<std::int16_t> minMax(static_cast<std::size_t>(header.groups) * channels_ * 2);
    for (std::size_t g = 0; g < static_cast<std::size_t>(header.groups); ++g) {
        std::int16_t* at = minMax.data() + g * channels_ * 2;
        const std::size_t last = std::min(rows, (g + 1) * perGroup);
        for (std::size_t c = 0; c < channels_; ++c) {
            std::int16_t low = samples[g * perGroup * channels_ + c];
            std::int16_t high = low;
            for (std::size_t r = g * perGroup + 1; r < last; ++r) {
                const std::int16_t v = samples[r * channels_ + c];
                low = std::min(low, v);
                high = std::max(high, v);
            }
            at[2 * c] = low;
            at[2 * c + 1] = high;
        }
    }
    const std::size_t bytes = minMax.size() * sizeof(std::int16_t);
    std::memcpy(out.data() + sizeof header, minMax.data(), bytes);
    return sizeof header + bytes;
}

void EnvelopeCollector::onPart(const BlockPart& part, std::span<const char> made) {
    GroupsHeader header;
    if (made.size() < sizeof header) {
        return;
    }
    std::memcpy(&header, made.data(), sizeof header);
    const auto groups = static_cast<std::size_t>(header.groups);
    if (made.size() < sizeof header + groups * channels_ * 2 * sizeof(std::int16_t)) {
        return;
    }
    std::vector<std::int16_t> minMax(groups * channels_ * 2);
    std::memcpy(minMax.data(), made.data() + sizeof header, minMax.size() * sizeof(std::int16_t));
    const std::int64_t groupMs = std::int64_t{header.samplesPerGroup} * msPerSample_;
    const UnixMs end = part.start + std::int64_t{part.rows} * msPerSample_;
    for (std::size_t g = 0; g < groups; ++g) {
        const UnixMs from = part.start + static_cast<std::int64_t>(g) * groupMs;
        const UnixMs to = std::min(from + groupMs, end) - 1;
        place(from, minMax.data() + g * channels_ * 2);
        // A group wider than a bucket stands in every bucket it spans.
        for (std::int64_t b = bucketOf(from) + 1; b <= bucketOf(to); ++b) {
            place(anchor_ + b * width_, minMax.data() + g * channels_ * 2);
        }
    }
    start_ = samples_ == 0 ? part.start : std::min(start_, part.start);
    end_ = samples_ == 0 ? end : std::max(end_, end);
    samples_ += static_cast<std::uint64_t>(part.rows);
}

std::int64_t EnvelopeCollector::bucketOf(UnixMs t) const {
    return floorDiv(t - anchor_, width_);
}

Column& EnvelopeCollector::cell(std::int64_t bucket, std::size_t channel) {
    const auto ring = static_cast<std::size_t>(bucket - floorDiv(bucket, buckets_) * buckets_);
    return cells_[ring * channels_ + channel];
}

const Column& EnvelopeCollector::cell(std::int64_t bucket, std::size_t channel) const {
    const auto ring = static_cast<std::size_t>(bucket - floorDiv(bucket, buckets_) * buckets_);
    return cells_[ring * channels_ + channel];
}

// Two buckets into one: the grid covers twice the time.
void EnvelopeCollector::coarsen() {
    // Into the spare grid, of which only the buckets it takes are cleared:
    // those it reaches later start empty when they are reached.
    spare_.resize(cells_.size());
    const std::int64_t lo = floorDiv(lo_, 2);
    const std::int64_t hi = floorDiv(hi_, 2);
    const auto ringOf = [&](std::int64_t bucket) {
        return static_cast<std::size_t>(bucket - floorDiv(bucket, buckets_) * buckets_);
    };
    for (std::int64_t b = lo; b <= hi; ++b) {
        std::fill_n(spare_.begin() + static_cast<std::ptrdiff_t>(ringOf(b) * channels_), channels_,
                    Column{});
    }
    for (std::int64_t b = lo_; b <= hi_; ++b) {
        const std::size_t ring = ringOf(floorDiv(b, 2));
        for (std::size_t c = 0; c < channels_; ++c) {
            const Column& from = cell(b, c);
            if (from.any) {
                merge(spare_[ring * channels_ + c], from.min, from.max);
            }
        }
    }
    cells_.swap(spare_);
    width_ *= 2;
    lo_ = lo;
    hi_ = hi;
}

void EnvelopeCollector::place(UnixMs t, const std::int16_t* minMax) {
    if (empty_) {
        anchor_ = t;
        empty_ = false;
    }
    std::int64_t bucket = bucketOf(t);
    while (std::max(hi_, bucket) - std::min(lo_, bucket) >= buckets_) {
        coarsen();
        bucket = bucketOf(t);
    }
    // Buckets the grid reaches for the first time start empty.
    for (std::int64_t b = bucket; b < lo_; ++b) {
        for (std::size_t c = 0; c < channels_; ++c) {
            cell(b, c) = Column{};
        }
    }
    for (std::int64_t b = hi_ + 1; b <= bucket; ++b) {
        for (std::size_t c = 0; c < channels_; ++c) {
            cell(b, c) = Column{};
        }
    }
    lo_ = std::min(lo_, bucket);
    hi_ = std::max(hi_, bucket);
    for (std::size_t c = 0; c < channels_; ++c) {
        merge(cell(bucket, c), minMax[2 * c], minMax[2 * c + 1]);
    }
}

std::int32_t EnvelopeCollector::groupFor(std::int32_t numChannels, std::int64_t samplesPerChannel) {
    // The grid's buckets end up at least the span over half the ring.
    const std::int64_t buckets = bucketsFor(static_cast<std::size_t>(std::max(numChannels, 1)));
    const std::int64_t perBucket = samplesPerChannel / (buckets / 2);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(perBucket / 8, 1, 1 << 20));
}

std::int64_t EnvelopeCollector::sharpColumns() const {
    if (empty_) {
        return 1;
    }
    return std::max<std::int64_t>(1, (end_ - start_) / width_);
}

Envelope EnvelopeCollector::envelope(std::int32_t columns) const {
    Envelope envelope;
    envelope.start = empty_ ? 0 : start_;
    envelope.end = empty_ ? 1 : std::max(end_, start_ + 1);
    envelope.columns = static_cast<std::int32_t>(
        std::clamp<std::uint64_t>(samples_, 1, static_cast<std::uint64_t>(std::max(columns, 1))));
    envelope.channels.assign(channels_,
                             std::vector<Column>(static_cast<std::size_t>(envelope.columns)));
    if (empty_) {
        return envelope;
    }
    // A bucket wider than a column stands in every column it spans within
    // the samples, so that a fine envelope has no holes where there are
    // none; a narrower one goes into the column it starts in, which keeps
    // the holes of short gaps.
    const bool wide = width_ * envelope.columns > envelope.end - envelope.start;
    for (std::int64_t b = lo_; b <= hi_; ++b) {
        const UnixMs from = std::max(anchor_ + b * width_, envelope.start);
        const UnixMs to = std::min(anchor_ + (b + 1) * width_, envelope.end) - 1;
        const std::int32_t last = envelope.columnOf(wide ? std::max(from, to) : from);
        for (std::int32_t column = envelope.columnOf(from); column <= last; ++column) {
            for (std::size_t c = 0; c < channels_; ++c) {
                const Column& in = cell(b, c);
                if (in.any) {
                    merge(envelope.channels[c][static_cast<std::size_t>(column)], in.min, in.max);
                }
            }
        }
    }
    return envelope;
}

}  // namespace rectool
