#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "rectool/model/channel_rows.h"
#include "rectool/model/summary.h"

// The spectrogram of some channels: the power spectral density of windows
// of samples, in dB of counts²/Hz, on rows of frequency spaced evenly on a
// log axis from the lowest frequency a window tells (its length's) to
// Nyquist's. Workers take the windows of each block's samples through an
// FFT (kissfft) and reduce each to the rows; the walk's thread averages
// them into a grid of time buckets that grows coarser, two buckets into
// one, as the recording turns out longer. Where no window lies, a gap,
// there is no value: the page leaves it blank.

namespace rectool {

// A span shorter than this has no spectrogram.
inline constexpr std::int64_t kSpectrogramFromMs = 60 * 1000;
// Columns of a spectrogram at most, and its rows.
inline constexpr std::int32_t kSpectrogramColumns = 1000;
inline constexpr std::int32_t kSpectrogramRows = 64;

struct SpectrogramShape {
    std::int32_t length = 256;  // samples of a window: a power of two
    std::int32_t rows = kSpectrogramRows;
    std::int32_t msPerSample = 10;

    [[nodiscard]] double sampleHz() const { return 1000.0 / msPerSample; }
    [[nodiscard]] double lowHz() const { return sampleHz() / length; }
    [[nodiscard]] double highHz() const { return sampleHz() / 2; }
};

// Windows of about the samples of two columns over a span: from 64 to
// 4096 samples, so that a short page resolves its seconds and a day its
// lowest frequencies.
[[nodiscard]] SpectrogramShape spectrogramShape(std::int32_t msPerSample, std::int64_t spanMs);

// The FFT bins of each row, [first, end): those whose frequency lies in
// the row, or the one nearest its middle where none does.
[[nodiscard]] std::vector<std::pair<std::int32_t, std::int32_t>> rowBins(
    const SpectrogramShape& shape);

// Whether this build computes spectrograms (it has kissfft).
[[nodiscard]] bool spectrogramsBuiltIn();

// The spectrogram of one channel over a span.
struct Spectrogram {
    std::int32_t columns = 0;
    std::vector<float> db;  // [column * rows + row], row 0 the lowest; NaN where no window lies
    // The dB the colours span: from the 1st to the 99.9th percentile of the values.
    double low = 0;
    double high = 1;
    bool any = false;  // a window lies somewhere
};

class SpectrumCollector {
  public:
    // Of the channels given (counted from 1).
    SpectrumCollector(std::vector<std::int32_t> channels, std::int32_t rowsPerBlock,
                      SpectrogramShape shape);
    ~SpectrumCollector();
    SpectrumCollector(const SpectrumCollector&) = delete;
    SpectrumCollector& operator=(const SpectrumCollector&) = delete;

    [[nodiscard]] std::size_t madeCapacity() const;
    // On a worker: the spectra of the windows of a part's rows.
    [[nodiscard]] std::size_t work(const BlockPart& part, const ChannelRows& rows,
                                   std::span<char> out) const;
    // In file order, what work() made.
    void add(std::span<const char> made);

    [[nodiscard]] const SpectrogramShape& shape() const { return shape_; }
    // Each channel's spectrogram from start to end in at most `columns` columns.
    [[nodiscard]] std::vector<Spectrogram> spectrograms(UnixMs start, UnixMs end,
                                                        std::int32_t columns) const;

  private:
    class Transforms;

    void place(UnixMs at, const float* rows, std::uint32_t windows);
    void coarsen();
    [[nodiscard]] std::int64_t bucketOf(UnixMs t) const;
    [[nodiscard]] std::size_t ringOf(std::int64_t bucket) const;

    std::vector<std::int32_t> channels_;
    std::size_t rowsPerBlock_;
    SpectrogramShape shape_;
    std::vector<std::pair<std::int32_t, std::int32_t>> bins_;
    std::vector<float> window_;  // the Hann window of a whole window's length
    double energy_ = 0;          // the sum of its squares
    std::unique_ptr<Transforms> transforms_;
    // The grid: buckets lo_ to hi_ of width_ ms from anchor_, in a ring;
    // each the sums of the rows of every channel and the windows summed.
    bool empty_ = true;
    UnixMs anchor_ = 0;
    std::int64_t width_;
    std::int64_t buckets_;  // in the ring
    std::int64_t lo_ = 0;
    std::int64_t hi_ = 0;
    std::vector<float> sums_;             // [ring][channel index][row]
    std::vector<std::uint32_t> windows_;  // [ring]
    std::vector<float> spareSums_;        // what coarsen() fills, kept for the next
    std::vector<std::uint32_t> spareWindows_;
};

}  // namespace rectool
