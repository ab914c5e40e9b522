/*
 * Feeds each block of a walk to several collectors and turns what they gathered into the plots of
 * a page. On a worker, work() picks out the drawn channels and lets the collectors write their
 * results one after another, each behind its length. onBlock() takes these apart in the same order
 * and adds them to the collectors' shared state. After the last block, finish() closes the open
 * full-scale runs, and plots() then decides whether the page gets every sample or a finer envelope
 * beside the overview.
 */
#include "rectool/model/page_collector.h"

#include <algorithm>
#include <cstring>

namespace rectool {

namespace {

// Each part of what work() makes follows its length.
using Length = std::uint32_t;

std::int32_t rowsPerBlock(const rec2txt::FileHeader& header) {
    return std::max(rec2txt::samplesPerChannelCapacity(header), 0);
}

// Samples of all channels a page may keep: what kShortPageBytes holds.
constexpr std::size_t kMostKept = kShortPageBytes / 4 * 3 / sizeof(std::int16_t);

// Runs a part's worker made into its place in out, after its length.
template <typename Make>
void makePart(std::span<char>& out, std::size_t& bytes, std::size_t capacity, Make make) {
    // With a capacity of 0 make is not called at all, which lets work() pass a callback that uses
    // spectrum_ even when that is null. A length of 0 is still written, so the reader finds every
    // part in its place.
    const std::size_t made = capacity == 0 ? 0 : make(out.subspan(sizeof(Length), capacity));
    const auto length = static_cast<Length>(made);
    std::memcpy(out.data(), &length, sizeof length);
    // Moves on by the bytes made, not by the capacity, so the parts lie close together: 40 bytes
    // made of a capacity of 100 take 44 with the length.
    out = out.subspan(sizeof length + made);
    bytes += sizeof length + made;
}

std::span<const char> takePart(std::span<const char>& made) {
    Length length = 0;
    if (made.size() < sizeof length) {
        made = {};
        return {};
    }
    std::memcpy(&length, made.data(), sizeof length);
    // The length is cut to what is left, so the subspans stay within made even when it ends early.
    const std::size_t n = std::min<std::size_t>(length, made.size() - sizeof length);
    const std::span<const char> part = made.subspan(sizeof length, n);
    made = made.subspan(sizeof length + n);
    return part;
}

}  // namespace

// request_ is moved into place first and the collectors below are built from it, so it must stay
// declared before them.
PageCollector::PageCollector(const rec2txt::FileHeader& header, PageRequest request)
    : request_(std::move(request)),
      numChannels_(static_cast<std::size_t>(std::max(header.numChannels, 1))),
      msPerSample_(std::max(header.msPerSample, 1)),
      envelope_(header.numChannels, header.msPerSample,
                EnvelopeCollector::groupFor(header.numChannels, request_.fewestSamples)),
      histogram_(request_.channels, rowsPerBlock(header)),
      fullScale_(request_.channels, header.msPerSample),
      keeper_(request_.channels, header.msPerSample, rowsPerBlock(header),
              request_.keepSamples ? kMostKept : 0) {
    // spectrum_ stays null when no spectrogram is asked for or none can be built; each use of it
    // has to check.
    if (request_.spectrogram && spectrogramsBuiltIn()) {
        spectrum_ = std::make_unique<SpectrumCollector>(request_.channels, rowsPerBlock(header),
                                                        *request_.spectrogram);
    }
}

// The input holds row after row of all channels, the result channel after channel in the request's
// order. With 4 channels, channels 3 and 1 drawn and 2 rows, samples 2, 6, 0 and 4 are copied. The
// result points into `into`, which must live on, unresized, while it is used.
ChannelRows PageCollector::rowsOf(std::span<const std::int16_t> samples, std::int32_t rows,
                                  std::vector<std::int16_t>& into) const {
    const auto n = static_cast<std::size_t>(std::max(rows, 0));
    ChannelRows out;
    if (samples.size() < n * numChannels_) {
        return out;
    }
    into.resize(n * request_.channels.size());
    for (std::size_t i = 0; i < request_.channels.size(); ++i) {
        const auto c = static_cast<std::size_t>(request_.channels[i] - 1);
        std::int16_t* to = into.data() + i * n;
        for (std::size_t r = 0; r < n; ++r) {
            to[r] = samples[r * numChannels_ + c];
        }
    }
    out.data = into.data();
    out.channels = request_.channels.size();
    out.rows = rows;
    return out;
}

std::size_t PageCollector::madeCapacity() const {
    // The five lengths match the five makePart() calls in work(); a further part needs its length
    // and capacity counted here.
    return 5 * sizeof(Length) + envelope_.madeCapacity() + histogram_.madeCapacity() +
           fullScale_.madeCapacity() + keeper_.madeCapacity() +
           (spectrum_ ? spectrum_->madeCapacity() : 0);
}

std::size_t PageCollector::work(const BlockPart& part, std::span<const std::int16_t> samples,
                                std::span<char> out) const {
    if (out.size() < madeCapacity()) {
        return 0;
    }
    // rows points into this buffer, so it is held until all the parts are made.
    const auto scratch = rows_.take([] { return std::make_unique<std::vector<std::int16_t>>(); });
    const ChannelRows rows = rowsOf(samples, part.rows, *scratch);
    std::size_t bytes = 0;
    // The envelope covers every channel of the file and so gets the samples as they came; the
    // others get only the drawn channels. The order of these parts must match the order in
    // onBlock().
    makePart(out, bytes, envelope_.madeCapacity(),
             [&](std::span<char> to) { return envelope_.work(part, samples, to); });
    makePart(out, bytes, histogram_.madeCapacity(),
             [&](std::span<char> to) { return histogram_.work(rows, to); });
    makePart(out, bytes, fullScale_.madeCapacity(),
             [&](std::span<char> to) { return fullScale_.work(rows, to); });
    makePart(out, bytes, keeper_.madeCapacity(),
             [&](std::span<char> to) { return keeper_.work(rows, to); });
    makePart(out, bytes, spectrum_ ? spectrum_->madeCapacity() : 0,
             [&](std::span<char> to) { return spectrum_->work(part, rows, to); });
    return bytes;
}

void PageCollector::onBlock(const TimelineBlock&, const BlockPart& part,
                            std::span<const char> made) {
    if (part.rows <= 0 || made.empty()) {
        return;
    }
    envelope_.onPart(part, takePart(made));
    histogram_.add(takePart(made));
    fullScale_.add(part, takePart(made));
    keeper_.add(part, takePart(made));
    // Taken even without a spectrum, since work() writes its length in either case.
    const std::span<const char> spectra = takePart(made);
    if (spectrum_) {
        spectrum_->add(spectra);
    }
}

void PageCollector::finish() {
    fullScale_.finish();
}

PagePlots PageCollector::plots() const {
    PagePlots plots;
    const Envelope overview = envelope_.envelope(kMostColumns);
    plots.start = overview.start;
    plots.end = overview.end;
    plots.msPerSample = msPerSample_;
    plots.any = envelope_.samplesPerChannel() > 0;
    plots.overviewColumns = overview.columns;
    const std::size_t channels = request_.channels.size();
    const std::int64_t span = plots.end - plots.start;
    // The page's length sets its budget, which all drawn channels share.
    const std::size_t budget = span <= kShortPageMs ? kShortPageBytes : kLongPageBytes;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < channels; ++i) {
        kept += keeper_.samples(i).size();
    }
    // Kept samples may still be too many for a long page: its 6 MiB of base64 hold 2359296 samples
    // of 2 bytes, while the keeper accepts up to 5111808.
    plots.everySample = plots.any && request_.keepSamples && keeper_.whole() &&
                        base64Bytes(kept * sizeof(std::int16_t)) <= budget;
    // Else the finest envelope within the budget, of columns that each hold
    // a bucket of the grid at least and fewer columns than samples.
    std::int64_t finest = overview.columns;
    const std::int64_t most = std::min<std::int64_t>(
        envelope_.sharpColumns(), static_cast<std::int64_t>(envelope_.samplesPerChannel()));
    // Tests the doubled count before taking it, at 4 bytes a column for min and max. With 8
    // channels, a long page and an overview of 2000 columns, the budget allows 128000 columns, as
    // 256000 would need about 10.9 million bytes.
    while (!plots.everySample && finest * 2 <= most &&
           base64Bytes(channels * static_cast<std::size_t>(finest) * 2 * 4) <= budget) {
        finest *= 2;
    }
    const Envelope fine = finest > overview.columns
                              ? envelope_.envelope(static_cast<std::int32_t>(finest))
                              : Envelope{};
    plots.finestColumns = finest > overview.columns ? fine.columns : 0;
    if (plots.everySample) {
        plots.stretches = keeper_.stretches();
    }
    std::vector<Spectrogram> spectrograms;
    if (spectrum_ && plots.any && span >= kSpectrogramFromMs) {
        plots.spectrogram = spectrum_->shape();
        // Aims at one column per window length: a window of 256 samples at 5 ms lasts 1280 ms, so
        // a span of 1280000 ms would ask for 1000 columns before the clamp.
        const std::int64_t windowMs =
            std::int64_t{spectrum_->shape().length} * spectrum_->shape().msPerSample;
        const auto columns = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(span / windowMs, 1, kSpectrogramColumns));
        spectrograms = spectrum_->spectrograms(plots.start, plots.end, columns);
    }
    for (std::size_t i = 0; i < channels; ++i) {
        // Envelopes are indexed by the channel's number in the file, less one; the other
        // collectors by its place i in the request.
        const auto c = static_cast<std::size_t>(request_.channels[i] - 1);
        ChannelPlot plot;
        plot.channel = request_.channels[i];
        plot.overview = overview.channels[c];
        if (plots.finestColumns > 0) {
            plot.finest = fine.channels[c];
        }
        if (plots.everySample) {
            plot.samples = keeper_.samples(i);
        }
        plot.count = histogram_.samples(i);
        plot.full = histogram_.range(i, 0);
        plot.robust = histogram_.range(i, kRobustTail);
        if (!spectrograms.empty()) {
            plot.spectrogram = std::move(spectrograms[i]);
        }
        // A pointer into this collector, not a copy, so the plots must not be used after the
        // collector is gone.
        plot.fullScale = &fullScale_.runs(i);
        plots.channels.push_back(std::move(plot));
    }
    return plots;
}

}  // namespace rectool
