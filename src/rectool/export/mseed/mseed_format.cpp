#include "rectool/export/mseed/mseed_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "rectool/export/mseed/mseed_lanes.h"
#include "rectool/output/output.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

// What the workers make of a group: its channel's lane, the instant of the
// first sample and the count, then the samples.
struct Piece {
    std::uint64_t lane = 0;
    rec2txt::UnixMs startMs = 0;
    std::uint64_t count = 0;
};

// The one output: each channel's samples packed in a lane of its own.
class MseedOutput final : public FormatOutput {
  public:
    MseedOutput(const std::string& name, std::vector<MseedStream> streams, unsigned threads)
        : output_(Output::create(name)), lanes_(std::move(streams), threads, output_) {
        output_.writeBehind();
    }
    void write(std::string_view made) override {
        if (!ok()) {
            return;
        }
        Piece piece;
        std::memcpy(&piece, made.data(), sizeof piece);
        lanes_.add(piece.lane, piece.startMs,
                   made.substr(sizeof piece, piece.count * sizeof(std::int16_t)));
    }
    [[nodiscard]] bool ok() const override { return output_.ok() && lanes_.ok(); }
    [[nodiscard]] int error() const override { return lanes_.ok() ? output_.error() : ENOMEM; }
    [[nodiscard]] bool close() override {
        const bool packed = output_.ok() && lanes_.finish();
        lanes_.stop();
        return output_.close() && packed;
    }
    [[nodiscard]] bool discard() override {
        lanes_.stop();
        return output_.discard();
    }

  private:
    Output output_;
    MseedLanes lanes_;
};

}  // namespace

MseedFormat::MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                         std::int32_t recordLength, std::string path, unsigned threads)
    : layout_(std::move(layout)), path_(std::move(path)), threads_(threads) {
    for (const std::string& channel : codes.channels) {
        streams_.push_back({codes.network, codes.station, codes.location, channel,
                            layout_.sampleRate, layout_.msPerSample, encoding, recordLength});
    }
    prepareMseedPacking();
}

std::size_t MseedFormat::outputMemory() const {
    return kOutputMemory +
           MseedLanes::memoryBound(streams_.size(), toolkit::threadCount(threads_),
                                   streams_.empty() ? 0 : streams_.front().recordLength);
}

std::size_t MseedFormat::groupCapacity() const {
    return sizeof(Piece) + static_cast<std::size_t>(layout_.mostRows) * sizeof(std::int16_t);
}

char* MseedFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                        rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    const auto stride = static_cast<std::size_t>(layout_.stride);
    const auto column = static_cast<std::size_t>(layout_.columns[group]);
    const Piece piece{group, block.start + std::int64_t{wanted.first} * layout_.msPerSample,
                      static_cast<std::uint64_t>(wanted.count)};
    std::memcpy(at, &piece, sizeof piece);
    at += sizeof piece;
    for (std::size_t i = 0; i < piece.count; ++i) {
        const std::int16_t sample =
            samples[(static_cast<std::size_t>(wanted.first) + i) * stride + column];
        std::memcpy(at, &sample, sizeof sample);
        at += sizeof sample;
    }
    return at;
}

std::unique_ptr<FormatOutput> MseedFormat::open(std::size_t, const std::string& name,
                                                rec2txt::UnixMs) {
    return std::make_unique<MseedOutput>(name, streams_, toolkit::threadCount(threads_));
}

}  // namespace rectool
