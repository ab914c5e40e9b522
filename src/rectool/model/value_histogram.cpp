/*
 * Counts sample values in two stages. work() tallies one block in a pooled scratch table and
 * writes a compact form for each channel in turn; add() reads that form back in the same channel
 * order and sums it into 64-bit counts. The two must agree on the layout byte for byte, as nothing
 * in it names the channel. range() then walks a channel's finished counts inward from both ends.
 */
#include "rectool/model/value_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rec2txt/format.h"

namespace rectool {

namespace {

constexpr std::size_t kValues = 65536;
// A channel's part of what work() makes begins with this word: its pairs
// when the top bit is set, else its samples, and how many.
constexpr std::uint32_t kPairs = 0x80000000U;

// The scratch counts and the count of a pair are 16 bits wide. A block where every sample has the
// same value puts all its rows into one count, which would wrap beyond 65535.
static_assert(rec2txt::kMaxSamplesPerChannel <= UINT16_MAX, "a block's count fits 16 bits");

// Maps -32768 to 0, 0 to 32768 and 32767 to 65535. Index order is value order, which the scans in
// work() and range() rely on.
std::size_t indexOf(std::int16_t value) {
    return static_cast<std::size_t>(static_cast<std::int32_t>(value) + 32768);
}

template <typename T>
void put(char*& at, T value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
}

// Takes a value off the front of the span. When too few bytes are left, both the span and the
// value stay as they were.
template <typename T>
bool get(std::span<const char>& from, T& value) {
    if (from.size() < sizeof value) {
        return false;
    }
    std::memcpy(&value, from.data(), sizeof value);
    from = from.subspan(sizeof value);
    return true;
}

}  // namespace

ValueHistogram::ValueHistogram(std::vector<std::int32_t> channels, std::int32_t rowsPerBlock)
    : channels_(std::move(channels)),
      rowsPerBlock_(static_cast<std::size_t>(std::max(rowsPerBlock, 0))),
      counts_(channels_.size() * kValues),
      totals_(channels_.size()) {}

std::size_t ValueHistogram::madeCapacity() const {
    // Pairs are written only where they take no more room than the samples.
    return channels_.size() * (sizeof(std::uint32_t) + rowsPerBlock_ * sizeof(std::int16_t));
}

std::size_t ValueHistogram::work(const ChannelRows& rows, std::span<char> out) const {
    const auto n = static_cast<std::size_t>(std::max(rows.rows, 0));
    // An empty part has no least or greatest value to dereference below, and more rows than
    // rowsPerBlock_ could overrun the output. The 0 returned means nothing was made, and add()
    // stops at once on an empty span.
    if (n == 0 || n > rowsPerBlock_ || out.size() < madeCapacity() ||
        rows.channels != channels_.size()) {
        return 0;
    }
    const auto scratch = scratch_.take([] {
        auto made = std::make_unique<Scratch>();
        made->counts.assign(kValues, 0);
        return made;
    });
    std::vector<std::uint16_t>& counts = scratch->counts;
    std::vector<std::uint16_t>& seen = scratch->seen;
    char* at = out.data();
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const std::span<const std::int16_t> values = rows.of(i);
        // Counted without a branch, then the values seen found between
        // the least and the greatest.
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        for (const std::int16_t value : values) {
            ++counts[indexOf(value)];
        }
        seen.clear();
        // The index is wider than 16 bits, so the loop still ends when the greatest value is index
        // 65535.
        for (std::size_t v = indexOf(*least); v <= indexOf(*most); ++v) {
            if (counts[v] != 0) {
                seen.push_back(static_cast<std::uint16_t>(v));
            }
        }
        // A pair takes the room of two samples.
        if (seen.size() * 2 <= n) {
            put(at, static_cast<std::uint32_t>(seen.size()) | kPairs);
            for (const std::uint16_t v : seen) {
                put(at, v);
                put(at, counts[v]);
            }
        } else {
            put(at, static_cast<std::uint32_t>(n));
            std::memcpy(at, values.data(), n * sizeof(std::int16_t));
            at += n * sizeof(std::int16_t);
        }
        // The table goes back to all zeros for the next channel and the next user of the scratch.
        // Clearing just the values seen avoids a pass over all 65536 entries.
        for (const std::uint16_t v : seen) {
            counts[v] = 0;
        }
    }
    return static_cast<std::size_t>(at - out.data());
}

void ValueHistogram::add(std::span<const char> made) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        std::uint32_t word = 0;
        if (!get(made, word)) {
            return;
        }
        std::uint64_t* counts = counts_.data() + i * kValues;
        if ((word & kPairs) != 0) {
            for (std::uint32_t k = 0; k < (word & ~kPairs); ++k) {
                std::uint16_t v = 0;
                std::uint16_t count = 0;
                if (!get(made, v) || !get(made, count)) {
                    return;
                }
                counts[v] += count;
                totals_[i] += count;
            }
            continue;
        }
        for (std::uint32_t k = 0; k < word; ++k) {
            std::int16_t v = 0;
            if (!get(made, v)) {
                return;
            }
            ++counts[indexOf(v)];
        }
        totals_[i] += word;
    }
}

ValueRange ValueHistogram::range(std::size_t index, double tail) const {
    ValueRange range;
    const std::uint64_t total = totals_[index];
    if (total == 0) {
        return range;
    }
    // At most floor(tail * total) samples below the low end, and as many
    // above the high end.
    const auto outside = static_cast<std::uint64_t>(std::floor(tail * static_cast<double>(total)));
    const std::uint64_t* counts = counts_.data() + index * kValues;
    std::uint64_t below = 0;
    std::size_t low = 0;
    while (below + counts[low] <= outside) {
        below += counts[low++];
    }
    std::uint64_t above = 0;
    std::size_t high = kValues - 1;
    while (above + counts[high] <= outside) {
        above += counts[high--];
    }
    range.any = true;
    range.low = static_cast<std::int16_t>(static_cast<std::int32_t>(low) - 32768);
    range.high = static_cast<std::int16_t>(static_cast<std::int32_t>(high) - 32768);
    return range;
}

std::uint64_t ValueHistogram::count(std::size_t index, std::int16_t value) const {
    return counts_[index * kValues + indexOf(value)];
}

}  // namespace rectool
