#include "rectool/export/mseed/mseed_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "rectool/export/channel_pieces.h"
#include "rectool/export/mseed/mseed_lanes.h"
#include "rectool/output/output.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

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
        std::string_view samples;
        const ChannelPiece piece = readChannelPiece(made, samples);
        lanes_.add(piece.group, piece.startMs, samples);
    }
    [[nodiscard]] bool ok() const override { return output_.ok() && lanes_.ok(); }
    [[nodiscard]] int error() const override { return lanes_.ok() ? output_.error() : ENOMEM; }
    [[nodiscard]] bool close() override {
        const bool packed = output_.ok() && lanes_.finish();
        lanes_.stop();
        return output_.close() && packed;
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

std::size_t MseedFormat::groupCapacity() const {
    return channelPieceCapacity(layout_);
}

char* MseedFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                        rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    return makeChannelPiece(layout_, group, at, block, wanted, samples);
}

std::unique_ptr<FormatOutput> MseedFormat::open(std::size_t, const std::string& name,
                                                rec2txt::UnixMs) {
    return std::make_unique<MseedOutput>(name, streams_, toolkit::threadCount(threads_));
}

}  // namespace rectool
