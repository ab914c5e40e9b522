/*
 * Reduces a recording's samples to the smallest and largest value of each channel in a bounded
 * number of time columns. envelopeOf sizes the table and walks the blocks with a visitor: work
 * copies a block's decoded samples into the walk's buffer, and onBlock folds them into the columns
 * that columnOf finds. Only onBlock changes the envelope during the walk; work is const and writes
 * nothing but the buffer it is given.
 */
#include "rectool/envelope.h"

#include <algorithm>
#include <cstring>

#include "rec2txt/pipeline.h"

namespace rectool {

// Instants outside the span count in the first or last column. Inside it the scaled offset is cut
// down: from 0 to 1000 in 4 columns, t = 250 gives 1 and t = 999 gives 3. An empty span returns
// early, which also avoids a division by zero.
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

namespace {

class EnvelopeVisitor : public BlockVisitor {
  public:
    EnvelopeVisitor(Envelope& envelope, std::int32_t msPerSample)
        : envelope_(envelope), msPerSample_(msPerSample) {}

    rec2txt::SampleRange wanted(const WalkedBlock& block) override {
        return {0, block.samplesPerChannel};
    }
    void onDamage(const Damage&) override {}

    // The decoded samples, for the columns in file order.
    std::size_t work(const WalkedBlock&, std::span<const std::int16_t> samples,
                     std::span<char> out) const override {
        const std::size_t bytes = std::min(samples.size_bytes(), out.size());
        std::memcpy(out.data(), samples.data(), bytes);
        return bytes;
    }

    bool onBlock(const WalkedBlock& block, std::span<const char> made) override {
        const std::size_t channels = envelope_.channels.size();
        // The bytes are copied into a vector of samples to be read with the right type and
        // alignment; as a member, it keeps its memory from block to block.
        samples_.resize(made.size() / sizeof(std::int16_t));
        std::memcpy(samples_.data(), made.data(), samples_.size() * sizeof(std::int16_t));
        const std::span<const std::int16_t> samples = samples_;
        const auto rows =
            static_cast<std::int32_t>(samples.size() / std::max<std::size_t>(channels, 1));
        for (std::int32_t i = 0; i < std::min(block.samplesPerChannel, rows); ++i) {
            const std::int32_t column =
                envelope_.columnOf(block.start + std::int64_t{i} * msPerSample_);
            for (std::size_t c = 0; c < channels; ++c) {
                const std::int16_t v = samples[static_cast<std::size_t>(i) * channels + c];
                Column& cell = envelope_.channels[c][static_cast<std::size_t>(column)];
                // The first value sets both bounds, so the zeros of an untouched cell never count:
                // 5 then 9 give 5 to 9, not 0 to 9.
                cell.min = cell.any ? std::min(cell.min, v) : v;
                cell.max = cell.any ? std::max(cell.max, v) : v;
                cell.any = true;
            }
        }
        return true;
    }

  private:
    Envelope& envelope_;
    std::int32_t msPerSample_;
    std::vector<std::int16_t> samples_;
};

}  // namespace

Envelope envelopeOf(const rec2txt::Recording& recording, UnixMs start, UnixMs end,
                    std::uint64_t samplesPerChannel) {
    Envelope envelope;
    envelope.start = start;
    // The end is exclusive, so equal ends still get a span of one millisecond.
    envelope.end = std::max(end, start + 1);
    // 3 samples give 3 columns and 500000 give 2000; none give 1, so that column 0 exists.
    envelope.columns =
        static_cast<std::int32_t>(std::clamp<std::uint64_t>(samplesPerChannel, 1, kMostColumns));
    envelope.channels.assign(static_cast<std::size_t>(recording.header().numChannels),
                             std::vector<Column>(static_cast<std::size_t>(envelope.columns)));
    EnvelopeVisitor visitor(envelope, recording.header().msPerSample);
    WalkOptions options;
    options.threads = 0;
    // Room for work's copy of the fullest block, all channels included.
    options.madeCapacity =
        static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(recording.header())) *
        envelope.channels.size() * sizeof(std::int16_t);
    (void)walkBlocks(recording, visitor, options);
    return envelope;
}

}  // namespace rectool
