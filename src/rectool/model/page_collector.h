#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rec2txt/header.h"
#include "rectool/model/envelope.h"
#include "rectool/model/full_scale_runs.h"
#include "rectool/model/sample_keeper.h"
#include "rectool/model/scratch_pool.h"
#include "rectool/model/spectrogram.h"
#include "rectool/model/summary.h"
#include "rectool/model/value_histogram.h"

// What the page draws of a walk's samples, gathered on the walk: each
// channel's envelope, the counts of its values for its scale, its runs at
// full scale, its spectrogram, and every sample while they are few enough
// for the page to hold them.

namespace rectool {

// A page spans at most this long to hold kShortPageBytes of samples; a
// longer one holds kLongPageBytes of envelopes or samples. In base64, for
// all the channels together.
inline constexpr std::int64_t kShortPageMs = 10 * 60 * 1000;
inline constexpr std::size_t kShortPageBytes = std::size_t{13} << 20;
inline constexpr std::size_t kLongPageBytes = std::size_t{6} << 20;
// The share of samples below the robust range, and above it.
inline constexpr double kRobustTail = 0.001;

struct PageRequest {
    std::vector<std::int32_t> channels;  // counted from 1, in the order drawn
    std::optional<SpectrogramShape> spectrogram;
    bool keepSamples = true;  // try to keep every sample
    // Samples of each channel the walk holds at least, where that is known.
    std::int64_t fewestSamples = 0;
};

// What the page draws of one channel.
struct ChannelPlot {
    std::int32_t channel = 0;
    std::vector<Column> overview;       // kMostColumns columns at most
    std::vector<Column> finest;         // the finest columns the page holds; empty with samples
    std::vector<std::int16_t> samples;  // every sample, the stretches one after another
    std::uint64_t count = 0;            // samples in all
    ValueRange full;                    // the least and the greatest sample
    ValueRange robust;                  // from the 0.1 % to the 99.9 % of them
    std::optional<Spectrogram> spectrogram;
    const FullScaleRuns* fullScale = nullptr;
};

struct PagePlots {
    UnixMs start = 0;  // the first sample
    UnixMs end = 1;    // one interval after the last
    std::int32_t msPerSample = 1;
    bool any = false;  // any sample at all
    std::int32_t overviewColumns = 1;
    std::int32_t finestColumns = 0;  // 0: only the overview, or every sample
    bool everySample = false;
    std::vector<SampleStretch> stretches;  // of every sample, when the page holds them
    std::optional<SpectrogramShape> spectrogram;
    std::vector<ChannelPlot> channels;
};

// Bytes of base64 for n bytes.
[[nodiscard]] constexpr std::size_t base64Bytes(std::size_t n) {
    return (n * 4 + 2) / 3;
}

class PageCollector final : public SampleListener {
  public:
    PageCollector(const rec2txt::FileHeader& header, PageRequest request);

    [[nodiscard]] std::size_t madeCapacity() const override;
    [[nodiscard]] std::size_t work(const BlockPart& part, std::span<const std::int16_t> samples,
                                   std::span<char> out) const override;
    void onBlock(const TimelineBlock& block, const BlockPart& part,
                 std::span<const char> made) override;

    // Ends the runs still open; before plots().
    void finish();
    [[nodiscard]] PagePlots plots() const;

  private:
    // A part's samples of the channels drawn, each channel's in a row.
    [[nodiscard]] ChannelRows rowsOf(std::span<const std::int16_t> samples, std::int32_t rows,
                                     std::vector<std::int16_t>& into) const;

    PageRequest request_;
    std::size_t numChannels_;
    std::int32_t msPerSample_;
    ScratchPool<std::vector<std::int16_t>> rows_;
    EnvelopeCollector envelope_;
    ValueHistogram histogram_;
    FullScaleCollector fullScale_;
    SampleKeeper keeper_;
    std::unique_ptr<SpectrumCollector> spectrum_;
};

}  // namespace rectool
