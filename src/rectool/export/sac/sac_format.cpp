/*
 * Writes every selected channel's segments as SAC files, in two halves that share a private
 * format. make picks one channel out of the interleaved samples and puts a SacPiece and then the
 * float bytes into a buffer; SacOutput::write takes them apart again and hands them to a
 * SacFileWriter, so the writing side does no conversion. open gives that writer the station's
 * codes and the sensor's position for the header. outputName remembers which segments it has seen,
 * so that a name stays the same when asked for again.
 */
#include "rectool/export/sac/sac_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rectool/export/output_names.h"
#include "rectool/export/sac/sac_file.h"
#include "rectool/output/channel_name.h"

namespace rectool {

namespace {

// One segment of one channel: the samples as the workers wrote them.
class SacOutput final : public FormatOutput {
  public:
    SacOutput(const std::string& name, const SacTrace& trace)
        : writer_(SacFileWriter::create(name, trace)) {}
    void write(std::string_view made) override {
        // Copied out, since the text need not be aligned for a SacPiece. The record is in memory
        // layout, as make left it, and never reaches the file.
        SacPiece piece;
        std::memcpy(&piece, made.data(), sizeof piece);
        writer_.append(piece, made.substr(sizeof piece));
    }
    [[nodiscard]] bool ok() const override { return writer_.ok(); }
    [[nodiscard]] int error() const override { return writer_.error(); }
    [[nodiscard]] bool close() override { return writer_.finish(); }
    [[nodiscard]] bool discard() override { return writer_.discard(); }

  private:
    SacFileWriter writer_;
};

}  // namespace

// groupCapacity_ is the most that make can write for one group: the record and 4 bytes for each of
// mostRows samples. It reads the member layout_, since the parameter has been moved from, so
// layout_ must stay declared before it.
SacFormat::SacFormat(FieldLayout layout, StationMetadata station,
                     std::optional<NamePattern> pattern)
    : layout_(std::move(layout)),
      station_(std::move(station)),
      pattern_(std::move(pattern)),
      groupCapacity_(sizeof(SacPiece) + static_cast<std::size_t>(layout_.mostRows) * 4) {}

std::string SacFormat::outputName(std::size_t output, std::int32_t segment,
                                  rec2txt::UnixMs start) const {
    const OutputFields fields{layout_.channels[output],
                              segment,
                              start,
                              station_.channels[output].code,
                              station_.network,
                              station_.station,
                              station_.location};
    if (pattern_) {
        return expandPattern(*pattern_, fields);
    }
    // Rounds down for times before 1970 too: -1 ms gives second -1 and -1001 ms gives -2. Plain
    // division would put -1 ms and 1 ms together in second 0.
    const std::int64_t second = start >= 0 ? start / 1000 : -((-start + 999) / 1000);
    std::vector<std::int32_t>& segments = seconds_[{output, second}];
    // The name takes the segment's place among those of its channel and second. If segments 3 and
    // 4 start in one second they get 1 and 2, and asking for 3 again finds it and gives 1.
    auto at = std::find(segments.begin(), segments.end(), segment);
    if (at == segments.end()) {
        segments.push_back(segment);
        at = segments.end() - 1;
    }
    return defaultSacName(fields, static_cast<std::size_t>(at - segments.begin()) + 1);
}

std::string SacFormat::outputChannelName(std::size_t output) const {
    return station_.channelName(output);
}

// The samples as the file holds them, after what its header counts of them.
char* SacFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock&,
                      rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    const auto stride = static_cast<std::size_t>(layout_.stride);
    // Goes to the first wanted row, then to the channel's column: row 10 with a stride of 4 and
    // column 2 starts at sample 42.
    const std::int16_t* first = samples.data() + static_cast<std::size_t>(wanted.first) * stride +
                                static_cast<std::size_t>(layout_.columns[group]);
    const auto count = static_cast<std::size_t>(wanted.count);
    auto* bytes = reinterpret_cast<std::uint8_t*>(at + sizeof(SacPiece));
    const SacPiece piece = writeSacSamples(first, count, stride, bytes);
    std::memcpy(at, &piece, sizeof piece);
    // The end of what was written; it stays within groupCapacity_ as long as wanted.count is at
    // most mostRows.
    return at + sizeof piece + 4 * count;
}

std::unique_ptr<FormatOutput> SacFormat::open(std::size_t output, const std::string& name,
                                              rec2txt::UnixMs start) {
    const ChannelMetadata& channel = station_.channels[output];
    SacTrace trace{station_.network,  station_.station, station_.location, channel.code, start,
                   layout_.sampleRate};
    trace.latitude = channel.latitude;
    trace.longitude = channel.longitude;
    trace.elevation = channel.elevation;
    trace.depth = channel.depth;
    trace.azimuth = channel.azimuth;
    // Dip is counted from the horizontal and inclination from the upward vertical: a dip of -90
    // gives 0, a level sensor with dip 0 gives 90.
    if (channel.dip) {
        trace.inclination = *channel.dip + 90;
    }
    return std::make_unique<SacOutput>(name, trace);
}

}  // namespace rectool
