/*
 * Makes SAC files, one for each segment of a channel, out of blocks of interleaved samples.
 * SacFormat::make copies one column of a block into a byte buffer, and the output that open
 * returns turns such bytes back into samples for the file writer. The two must agree on the bytes
 * between them: packed 16-bit samples in the machine's own order.
 */
#include "rectool/sac_format.h"

#include <cstring>
#include <memory>

#include "rectool/output_names.h"
#include "rectool/sac_file.h"

namespace rectool {

namespace {

// One segment of one channel: the samples as the workers took them out.
class SacOutput final : public FormatOutput {
  public:
    SacOutput(const std::string& name, const SacTrace& trace)
        : writer_(SacFileWriter::create(name, trace)) {}
    void write(std::string_view made) override {
        // The division rounds down, so each piece must hold whole samples. Copying avoids reading
        // 16-bit values through a possibly unaligned pointer, and the vector is reused between
        // calls.
        samples_.resize(made.size() / sizeof(std::int16_t));
        std::memcpy(samples_.data(), made.data(), samples_.size() * sizeof(std::int16_t));
        writer_.append(samples_);
    }
    [[nodiscard]] bool ok() const override { return writer_.ok(); }
    [[nodiscard]] int error() const override { return writer_.error(); }
    [[nodiscard]] bool close() override { return writer_.finish(); }

  private:
    SacFileWriter writer_;
    std::vector<std::int16_t> samples_;
};

}  // namespace

// The capacity is computed from layout_, not from the moved-from parameter, so layout_ must be
// declared before groupCapacity_.
SacFormat::SacFormat(FieldLayout layout, StationCodes codes, std::string pattern)
    : layout_(std::move(layout)),
      codes_(std::move(codes)),
      pattern_(std::move(pattern)),
      groupCapacity_(static_cast<std::size_t>(layout_.mostRows) * sizeof(std::int16_t)) {}

std::string SacFormat::outputName(std::size_t output, std::int32_t segment,
                                  rec2txt::UnixMs start) const {
    return expandPattern(pattern_, {layout_.channels[output], segment, start},
                         codes_.channels[output]);
}

char* SacFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock&,
                      rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    const auto stride = static_cast<std::size_t>(layout_.stride);
    const auto column = static_cast<std::size_t>(layout_.columns[group]);
    for (std::int32_t i = wanted.first; i < wanted.first + wanted.count; ++i) {
        // Rows lie stride samples apart: with stride 3 and column 1, rows 0 and 1 are read at
        // indexes 1 and 4.
        const std::int16_t sample = samples[static_cast<std::size_t>(i) * stride + column];
        std::memcpy(at, &sample, sizeof sample);
        at += sizeof sample;
    }
    return at;
}

std::unique_ptr<FormatOutput> SacFormat::open(std::size_t output, const std::string& name,
                                              rec2txt::UnixMs start) {
    const SacTrace trace{codes_.network,          codes_.station, codes_.location,
                         codes_.channels[output], start,          layout_.sampleRate};
    return std::make_unique<SacOutput>(name, trace);
}

}  // namespace rectool
