/*
 * Turns blocks of samples into spectral power by channel, frequency row and time, and at the end
 * into dB per column. work() is const and leaves the grid alone, so workers can run it side by
 * side; it writes a group count, then a GroupHead and row sums for each group. add() reads that
 * same layout back, and place() sums the groups into a ring of time buckets, which coarsen()
 * merges in pairs when they run out. Sums and window counts stay apart until spectrograms()
 * divides them, so merging is plain addition. Without kissfft work() makes nothing and the grid
 * stays empty.
 */
#include "rectool/model/spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>

#include "rectool/model/scratch_pool.h"

#ifdef REC2TXT_HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

namespace rectool {

namespace {

// Both bounds are powers of two, so doubling from the shorter lands exactly on the longer, and the
// lengths between are even, as the real FFT needs.
constexpr std::int32_t kShortestWindow = 64;
constexpr std::int32_t kLongestWindow = 4096;
// Fewer samples than this make no window.
constexpr std::int32_t kFewestSamples = 16;
// Windows a block gives at most: more are averaged in groups.
constexpr std::size_t kGroupsPerBlock = 256;
// The grid's memory, whatever the channels, within bounds of buckets: a
// day of 8 channels keeps buckets of two windows of 20 s, half a column,
// so that a column's power lies within half a minute of it.
constexpr std::size_t kGridBytes = std::size_t{8} << 20;
constexpr std::int64_t kFewestBuckets = 2048;
constexpr std::int64_t kMostBuckets = 16384;

// Doubles the count while the doubled grid still fits kGridBytes. With 8 channels of 64 rows a
// bucket takes 2048 bytes, so 4096 buckets fill the 8 MiB exactly and the loop stops there; one
// channel stops at kMostBuckets with 4 MiB. With very many channels kFewestBuckets stands even
// where it exceeds the bound.
std::int64_t bucketsFor(std::size_t channels, std::int32_t rows) {
    std::int64_t buckets = kFewestBuckets;
    while (buckets < kMostBuckets && static_cast<std::size_t>(buckets) * 2 * channels *
                                             static_cast<std::size_t>(rows) * sizeof(float) <=
                                         kGridBytes) {
        buckets *= 2;
    }
    return buckets;
}

// Rounds down where the language rounds toward zero: -1 / 4 gives -1, not 0. Times before the
// anchor need this, or the buckets on both sides of it would fall together.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// What work() makes of one group of windows, before its rows.
struct GroupHead {
    std::int64_t center = 0;  // ms
    std::uint32_t windows = 0;
    // Fills the head up to 16 bytes, so that work() copies out no undefined padding.
    std::uint32_t unused = 0;
};

// Takes a copy because nth_element reorders it. The values must not be empty, since size() - 1
// would wrap. Of 1000 values, share 0.01 gives 9.99, cut to index 9.
double percentile(std::vector<float> values, double share) {
    const auto at =
        static_cast<std::size_t>(std::clamp(share * static_cast<double>(values.size() - 1), 0.0,
                                            static_cast<double>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

}  // namespace

// Picks the largest power of two that is at most two columns' samples, within the bounds. An hour
// at 10 ms has 360 samples to a column, so the length grows to 512, as 1024 would pass 720; a day
// would allow more than 4096 and stops there.
SpectrogramShape spectrogramShape(std::int32_t msPerSample, std::int64_t spanMs) {
    SpectrogramShape shape;
    // At least 1, as the next line divides by it.
    shape.msPerSample = std::max(msPerSample, 1);
    const std::int64_t perColumn = spanMs / shape.msPerSample / kSpectrogramColumns;
    // Each window spans about two columns.
    shape.length = kShortestWindow;
    while (shape.length < kLongestWindow && shape.length * 2 <= 2 * perColumn) {
        shape.length *= 2;
    }
    return shape;
}

// The first edge is 1, so bin 0, the constant part, belongs to no row. The last row ends one past
// length / 2 to take in Nyquist's bin.
std::vector<std::pair<std::int32_t, std::int32_t>> rowBins(const SpectrogramShape& shape) {
    // Bin k lies at k * lowHz; the rows' edges at lowHz * (length / 2)^(r / rows).
    const double top = shape.length / 2.0;
    const auto edge = [&](std::int32_t r) { return std::pow(top, double(r) / shape.rows); };
    std::vector<std::pair<std::int32_t, std::int32_t>> bins;
    for (std::int32_t r = 0; r < shape.rows; ++r) {
        // The small subtraction keeps a bin that lies on an edge: pow() may come out a hair above
        // a whole number, and ceil() would then skip to the next bin.
        auto first = static_cast<std::int32_t>(std::ceil(edge(r) - 1e-9));
        auto end = r + 1 == shape.rows ? shape.length / 2 + 1
                                       : static_cast<std::int32_t>(std::ceil(edge(r + 1) - 1e-9));
        // Low rows are narrower than a bin. With length 256, row 1 runs from 1.08 to 1.16 and
        // holds no whole number; its geometric middle 1.12 rounds to bin 1, which row 0 has too.
        // Neighbouring rows may therefore repeat a bin, but none is empty, and work() can divide
        // by the bin count.
        if (end <= first) {
            first =
                std::clamp(static_cast<std::int32_t>(std::lround(std::sqrt(edge(r) * edge(r + 1)))),
                           1, shape.length / 2);
            end = first + 1;
        }
        bins.emplace_back(first, end);
    }
    return bins;
}

#ifdef REC2TXT_HAVE_KISSFFT

bool spectrogramsBuiltIn() {
    return true;
}

// What one worker computes a window's spectrum with: the transform of
// the windows' length and its buffers.
struct Transform {
    // Throwing here skips the destructor, which costs nothing as cfg is null then.
    explicit Transform(std::int32_t length)
        : cfg(kiss_fftr_alloc(length, 0, nullptr, nullptr)),
          in(static_cast<std::size_t>(length)),
          spectrum(static_cast<std::size_t>(length / 2 + 1)) {
        if (cfg == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Transform() { kiss_fftr_free(cfg); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // kiss_fftr() writes to buffers inside its configuration, so two threads must not use one
    // Transform at once; the pool's lease sees to that.
    kiss_fftr_cfg cfg;
    std::vector<float> in;
    std::vector<kiss_fft_cpx> spectrum;
};

// Defined here, so that the header needs nothing of kissfft.
class SpectrumCollector::Transforms : public ScratchPool<Transform> {};

#else

bool spectrogramsBuiltIn() {
    return false;
}

// Empty, but complete: the collector still makes and destroys one through its unique_ptr.
class SpectrumCollector::Transforms {};

#endif

namespace {

// The periodic Hann window of n samples, and the sum of its squares.
double hannWindow(std::int32_t n, std::vector<float>& window) {
    window.resize(static_cast<std::size_t>(n));
    double energy = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
        window[static_cast<std::size_t>(i)] = static_cast<float>(w);
        // For n = 256 this comes to 96, three eighths of n. work() divides by it to undo the power
        // the window takes away.
        energy += w * w;
    }
    return energy;
}

}  // namespace

// The members' order in the class matters here: hannWindow() fills window_ while energy_ is set,
// so window_ must be declared before it, and the grid's sizes need channels_ and buckets_ already
// set. channels_ is read rather than the parameter, which has been moved from. Buckets start one
// window wide.
SpectrumCollector::SpectrumCollector(std::vector<std::int32_t> channels, std::int32_t rowsPerBlock,
                                     SpectrogramShape shape)
    : channels_(std::move(channels)),
      rowsPerBlock_(static_cast<std::size_t>(std::max(rowsPerBlock, 0))),
      shape_(shape),
      bins_(rowBins(shape)),
      energy_(hannWindow(shape.length, window_)),
      transforms_(std::make_unique<Transforms>()),
      width_(std::int64_t{shape.length} * shape.msPerSample),
      buckets_(bucketsFor(channels_.size(), shape.rows)),
      sums_(static_cast<std::size_t>(buckets_) * channels_.size() *
            static_cast<std::size_t>(shape.rows)),
      windows_(static_cast<std::size_t>(buckets_)) {}

// Stands here because Transforms is incomplete in the header.
SpectrumCollector::~SpectrumCollector() = default;

// The bytes work() needs for a block of rowsPerBlock_ rows. 1000 rows with length 256 make 4
// windows; with 8 channels of 64 rows that is 4 + 4 * (16 + 2048) = 8260 bytes. The layout must
// stay in step with what work() writes.
std::size_t SpectrumCollector::madeCapacity() const {
    const std::size_t length = static_cast<std::size_t>(shape_.length);
    const std::size_t windows = std::max<std::size_t>(1, (rowsPerBlock_ + length - 1) / length);
    const std::size_t groups = std::min(windows, kGroupsPerBlock);
    return sizeof(std::uint32_t) +
           groups * (sizeof(GroupHead) +
                     channels_.size() * static_cast<std::size_t>(shape_.rows) * sizeof(float));
}

std::size_t SpectrumCollector::work(const BlockPart& part, const ChannelRows& rows,
                                    std::span<char> out) const {
#ifdef REC2TXT_HAVE_KISSFFT
    const std::int32_t n = rows.rows;
    const std::int32_t length = shape_.length;
    // More rows than rowsPerBlock_ could make more groups than madeCapacity() counted, and the
    // copies below check no bounds. A return of 0 reaches add() as bytes too few for a count,
    // which it passes over.
    if (n < kFewestSamples || static_cast<std::size_t>(n) > rowsPerBlock_ ||
        out.size() < madeCapacity() || rows.channels != channels_.size()) {
        return 0;
    }
    // Windows spread evenly over the rows, overlapping so that they reach
    // both ends; a part shorter than a window is one, padded with zeros.
    const std::int32_t span = std::min(n, length);
    const std::int32_t windows = (n + length - 1) / length;
    const auto groups = static_cast<std::int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(windows), kGroupsPerBlock));
    const std::size_t rowCount = static_cast<std::size_t>(shape_.rows);
    std::vector<float> shortWindow;
    // A shorter part gets a Hann window of its own length and that window's energy, so the zeros
    // after it do not lower the density.
    const double energy = span == length ? energy_ : hannWindow(span, shortWindow);
    const float* window = span == length ? window_.data() : shortWindow.data();
    // A one-sided density in counts²/Hz: the bins inside twice.
    const double scale = 2.0 / (shape_.sampleHz() * energy);
    const auto nyquist = static_cast<std::size_t>(length / 2);
    const auto transform = transforms_->take([&] { return std::make_unique<Transform>(length); });
    float* in = transform->in.data();
    // A lent transform may still hold samples of an earlier part beyond span, and the loops below
    // write just the first span values.
    std::fill(transform->in.begin() + span, transform->in.end(), 0.0F);
    const kiss_fft_cpx* spectrum = transform->spectrum.data();
    std::vector<float> rowSums(channels_.size() * rowCount);
    char* at = out.data();
    const auto groupCount = static_cast<std::uint32_t>(groups);
    std::memcpy(at, &groupCount, sizeof groupCount);
    at += sizeof groupCount;
    for (std::int32_t g = 0; g < groups; ++g) {
        // Shares the windows out evenly; as there are at least as many windows as groups, no group
        // is empty. Of 300 windows in 256 groups, group 5 takes windows 5 and 6.
        const auto from = static_cast<std::int32_t>(std::int64_t{windows} * g / groups);
        const auto to = static_cast<std::int32_t>(std::int64_t{windows} * (g + 1) / groups);
        std::fill(rowSums.begin(), rowSums.end(), 0.0F);
        std::int64_t firstRow = 0;
        std::int64_t lastRow = 0;
        for (std::int32_t k = from; k < to; ++k) {
            // With 1000 rows and length 256 the four windows start at 0, 248, 496 and 744, and the
            // last ends at row 1000. A single window is set apart, as windows - 1 would be a zero
            // divisor.
            const std::int64_t first =
                windows == 1 ? 0 : std::int64_t{n - span} * k / (windows - 1);
            firstRow = k == from ? first : firstRow;
            lastRow = first + span;
            for (std::size_t ci = 0; ci < channels_.size(); ++ci) {
                const std::int16_t* x = rows.of(ci).data() + first;
                std::int64_t total = 0;
                for (std::int32_t i = 0; i < span; ++i) {
                    total += x[i];
                }
                // The mean is taken off first because the Hann window would spread a constant
                // offset into bin 1, which the lowest row shows.
                const auto mean = static_cast<float>(static_cast<double>(total) / span);
                for (std::int32_t i = 0; i < span; ++i) {
                    in[i] = (static_cast<float>(x[i]) - mean) * window[i];
                }
                kiss_fftr(transform->cfg, in, transform->spectrum.data());
                float* sums = rowSums.data() + ci * rowCount;
                for (std::size_t r = 0; r < rowCount; ++r) {
                    const auto [b0, b1] = bins_[r];
                    float power = 0;
                    for (auto b = static_cast<std::size_t>(b0); b < static_cast<std::size_t>(b1);
                         ++b) {
                        power += spectrum[b].r * spectrum[b].r + spectrum[b].i * spectrum[b].i;
                    }
                    if (static_cast<std::size_t>(b1) > nyquist) {
                        // Nyquist's bin stands once.
                        power -= (spectrum[nyquist].r * spectrum[nyquist].r +
                                  spectrum[nyquist].i * spectrum[nyquist].i) /
                                 2;
                    }
                    // Divided by the number of bins, a row holds a mean density, so wide high rows
                    // compare with narrow low ones.
                    sums[r] += static_cast<float>(power * scale / (b1 - b0));
                }
            }
        }
        GroupHead head;
        // The middle of the group's stretch: rows 248 to 504 at 10 ms lie around part.start + 3760
        // ms.
        head.center = part.start + (firstRow + lastRow) * shape_.msPerSample / 2;
        head.windows = static_cast<std::uint32_t>(to - from);
        // Copied bytewise, since the 4-byte count before it leaves the head unaligned.
        std::memcpy(at, &head, sizeof head);
        at += sizeof head;
        std::memcpy(at, rowSums.data(), rowSums.size() * sizeof(float));
        at += rowSums.size() * sizeof(float);
    }
    return static_cast<std::size_t>(at - out.data());
#else
    (void)part;
    (void)rows;
    (void)out;
    return 0;
#endif
}

std::int64_t SpectrumCollector::bucketOf(UnixMs t) const {
    return floorDiv(t - anchor_, width_);
}

// A remainder that is never negative: with 4096 buckets, bucket -1 stands in slot 4095. Buckets
// share no slot as long as hi_ - lo_ stays below buckets_, which place() ensures.
std::size_t SpectrumCollector::ringOf(std::int64_t bucket) const {
    return static_cast<std::size_t>(bucket - floorDiv(bucket, buckets_) * buckets_);
}

// Merges buckets 2b and 2b + 1 into b, so 0 and 1 become 0, and -2 and -1 become -1; the anchor
// stays. It can't be done in place: the slot bucket -2 goes to still holds the old bucket -1, not
// yet read.
void SpectrumCollector::coarsen() {
    // Into the spare grid, of which only the buckets it takes are cleared:
    // those it reaches later start empty when they are reached.
    const std::size_t cell = channels_.size() * static_cast<std::size_t>(shape_.rows);
    spareSums_.resize(sums_.size());
    spareWindows_.resize(windows_.size());
    const std::int64_t lo = floorDiv(lo_, 2);
    const std::int64_t hi = floorDiv(hi_, 2);
    for (std::int64_t b = lo; b <= hi; ++b) {
        const std::size_t ring = ringOf(b);
        spareWindows_[ring] = 0;
        std::fill_n(spareSums_.begin() + static_cast<std::ptrdiff_t>(ring * cell), cell, 0.0F);
    }
    for (std::int64_t b = lo_; b <= hi_; ++b) {
        const std::size_t from = ringOf(b);
        const std::size_t into = ringOf(floorDiv(b, 2));
        spareWindows_[into] += windows_[from];
        for (std::size_t i = 0; i < cell; ++i) {
            spareSums_[into * cell + i] += sums_[from * cell + i];
        }
    }
    sums_.swap(spareSums_);
    windows_.swap(spareWindows_);
    // Halving the numbers with floorDiv() agrees with bucketOf() at the doubled width, so old and
    // new times meet in the same buckets.
    width_ *= 2;
    lo_ = lo;
    hi_ = hi;
}

// Adds one group's sums to the bucket of its centre, first widening the range from lo_ to hi_ to
// hold it.
void SpectrumCollector::place(UnixMs at, const float* rows, std::uint32_t windows) {
    const std::size_t cell = channels_.size() * static_cast<std::size_t>(shape_.rows);
    // The first group becomes the anchor and so falls in bucket 0, where lo_ and hi_ already
    // stand; the constructor zeroed its slot.
    if (empty_) {
        anchor_ = at;
        empty_ = false;
    }
    std::int64_t bucket = bucketOf(at);
    // One step may not be enough. With 4096 buckets, lo_ 0 and hi_ 4095, bucket 10000 becomes 5000
    // and then 2500, which fits. The number must be worked out anew each time, as the width has
    // changed.
    while (std::max(hi_, bucket) - std::min(lo_, bucket) >= buckets_) {
        coarsen();
        bucket = bucketOf(at);
    }
    const auto clear = [&](std::int64_t b) {
        const std::size_t ring = ringOf(b);
        windows_[ring] = 0;
        std::fill_n(sums_.begin() + static_cast<std::ptrdiff_t>(ring * cell), cell, 0.0F);
    };
    // Slots newly taken into the range may hold leavings from before a coarsen(), so those skipped
    // over are cleared along with the target.
    for (std::int64_t b = bucket; b < lo_; ++b) {
        clear(b);
    }
    for (std::int64_t b = hi_ + 1; b <= bucket; ++b) {
        clear(b);
    }
    lo_ = std::min(lo_, bucket);
    hi_ = std::max(hi_, bucket);
    const std::size_t ring = ringOf(bucket);
    windows_[ring] += windows;
    for (std::size_t i = 0; i < cell; ++i) {
        sums_[ring * cell + i] += rows[i];
    }
}

void SpectrumCollector::add(std::span<const char> made) {
    std::uint32_t groups = 0;
    if (made.size() < sizeof groups) {
        return;
    }
    std::memcpy(&groups, made.data(), sizeof groups);
    made = made.subspan(sizeof groups);
    const std::size_t cell = channels_.size() * static_cast<std::size_t>(shape_.rows);
    std::vector<float> rows(cell);
    for (std::uint32_t g = 0; g < groups; ++g) {
        GroupHead head;
        // Bytes that end within a group add nothing of it; the groups before it stay.
        if (made.size() < sizeof head + cell * sizeof(float)) {
            return;
        }
        std::memcpy(&head, made.data(), sizeof head);
        std::memcpy(rows.data(), made.data() + sizeof head, cell * sizeof(float));
        made = made.subspan(sizeof head + cell * sizeof(float));
        place(head.center, rows.data(), head.windows);
    }
}

// Spreads the buckets over the columns, then for each channel divides by the windows and takes dB.
// Each channel gets its own low and high.
std::vector<Spectrogram> SpectrumCollector::spectrograms(UnixMs start, UnixMs end,
                                                         std::int32_t columns) const {
    const std::size_t rows = static_cast<std::size_t>(shape_.rows);
    const std::size_t cell = channels_.size() * rows;
    const std::int64_t span = std::max<std::int64_t>(end - start, 1);
    const auto count = static_cast<std::size_t>(std::max(columns, 1));
    // Clamped, because a bucket that overlaps the span may start before it, or have its middle
    // outside; it then counts in the first or last column.
    const auto columnOf = [&](UnixMs t) {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>((t - start) * static_cast<std::int64_t>(count) / span, 0,
                                     static_cast<std::int64_t>(count) - 1));
    };
    std::vector<double> sums(count * cell);
    std::vector<std::uint64_t> windows(count);
    if (!empty_) {
        // A bucket wider than a column stands in every column it spans;
        // a narrower one goes into the column of its middle.
        const bool wide = width_ * static_cast<std::int64_t>(count) > span;
        for (std::int64_t b = lo_; b <= hi_; ++b) {
            const std::size_t ring = ringOf(b);
            if (windows_[ring] == 0) {
                continue;
            }
            const UnixMs from = anchor_ + b * width_;
            // The bucket's last millisecond, not the next one's first, so that a bucket ending on
            // a column's edge doesn't spill into the next column.
            const UnixMs to = from + width_ - 1;
            if (to < start || from >= end) {
                continue;
            }
            const std::size_t first = columnOf(wide ? from : from + width_ / 2);
            const std::size_t last = wide ? columnOf(to) : first;
            for (std::size_t c = first; c <= last; ++c) {
                windows[c] += windows_[ring];
                for (std::size_t i = 0; i < cell; ++i) {
                    sums[c * cell + i] += sums_[ring * cell + i];
                }
            }
        }
    }
    std::vector<Spectrogram> out(channels_.size());
    for (std::size_t ci = 0; ci < channels_.size(); ++ci) {
        Spectrogram& s = out[ci];
        s.columns = static_cast<std::int32_t>(count);
        s.db.assign(count * rows, std::numeric_limits<float>::quiet_NaN());
        std::vector<float> finite;
        for (std::size_t c = 0; c < count; ++c) {
            if (windows[c] == 0) {
                continue;
            }
            for (std::size_t r = 0; r < rows; ++r) {
                const double power =
                    sums[c * cell + ci * rows + r] / static_cast<double>(windows[c]);
                // No power at all becomes minus infinity, unlike the NaN of a gap, and is left out
                // of the percentiles.
                const float db = power > 0 ? static_cast<float>(10 * std::log10(power))
                                           : -std::numeric_limits<float>::infinity();
                s.db[c * rows + r] = db;
                if (std::isfinite(db)) {
                    finite.push_back(db);
                }
            }
        }
        s.any = std::any_of(windows.begin(), windows.end(), [](std::uint64_t n) { return n > 0; });
        if (!finite.empty()) {
            s.low = std::floor(percentile(finite, 0.01));
            s.high = std::ceil(percentile(finite, 0.999));
        }
        // Keeps the range at least 1 dB wide even when the values are all alike.
        s.high = std::max(s.high, s.low + 1);
    }
    return out;
}

}  // namespace rectool
