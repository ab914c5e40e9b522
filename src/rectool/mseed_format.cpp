/*
 * Turns blocks of interleaved samples into miniSEED records, one channel to a group. The
 * constructor sets up a stream for each channel and bounds the bytes a block can give; make()
 * packs one group's samples into the caller's buffer, and MseedOutput renumbers the records as it
 * writes them. Numbering waits until then because make() sees a single block and cannot know how
 * many records came before.
 */
#include "rectool/mseed_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rectool/output.h"

namespace rectool {

namespace {

// The one output: each group's records numbered on over the whole file.
class MseedOutput final : public FormatOutput {
  public:
    MseedOutput(const std::string& name, std::int32_t recordLength)
        : output_(Output::create(name)), recordLength_(recordLength) {}
    void write(std::string_view made) override {
        // The records are copied because renumber() changes them and the view passed in is
        // read-only. The buffer is a member, so its memory is reused from write to write.
        records_.assign(made.begin(), made.end());
        sequence_.renumber(records_, recordLength_);
        output_.write(
            std::string_view(reinterpret_cast<const char*>(records_.data()), records_.size()));
    }
    [[nodiscard]] bool ok() const override { return output_.ok(); }
    [[nodiscard]] int error() const override { return output_.error(); }
    [[nodiscard]] bool close() override { return output_.close(); }

  private:
    Output output_;
    std::int32_t recordLength_;
    MseedSequence sequence_;
    std::vector<std::uint8_t> records_;
};

// Every record holds at least this many samples, whatever the encoding:
// eight bytes a sample are more than any takes, header and frames included.
std::size_t fewestSamplesPerRecord(std::int32_t recordLength) {
    // A record length of 512 gives (512 - 64) / 8 = 56 samples. The floor of 1 keeps the
    // constructor from dividing by zero.
    return std::max<std::size_t>(1, static_cast<std::size_t>(recordLength - 64) / 8);
}

}  // namespace

MseedFormat::MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                         std::int32_t recordLength, std::string path)
    : layout_(std::move(layout)), path_(std::move(path)) {
    for (const std::string& channel : codes.channels) {
        streams_.push_back({codes.network, codes.station, codes.location, channel,
                            layout_.sampleRate, layout_.msPerSample, encoding, recordLength});
    }
    const auto rows = static_cast<std::size_t>(layout_.mostRows);
    // For 1000 rows and records of 512 bytes, 1000 / 56 is 17, and 2 more make 19 records or 9728
    // bytes. The extra two cover the remainder the division drops, with one to spare.
    groupCapacity_ =
        (rows / fewestSamplesPerRecord(recordLength) + 2) * static_cast<std::size_t>(recordLength);
    prepareMseedPacking();
}

// Returns the position just after the bytes written, or nullptr if packing fails or the records
// exceed groupCapacity_. The size is checked before anything is copied to the buffer.
char* MseedFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                        rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    const auto stride = static_cast<std::size_t>(layout_.stride);
    const auto column = static_cast<std::size_t>(layout_.columns[group]);
    std::vector<std::int16_t> channel(static_cast<std::size_t>(wanted.count));
    for (std::size_t i = 0; i < channel.size(); ++i) {
        // With a stride of 3, column 1 and wanted.first 10, this reads samples 31, 34, 37 and so
        // on.
        channel[i] = samples[(static_cast<std::size_t>(wanted.first) + i) * stride + column];
    }
    // The start moves on by the rows skipped: 10 rows at 5 ms make it 50 ms later. Widening first
    // keeps the product from overflowing 32 bits.
    const TimedSamples run{block.start + std::int64_t{wanted.first} * layout_.msPerSample, channel};
    std::vector<std::uint8_t> records;
    if (!packMseedRecords(streams_[group], std::span(&run, 1), records) ||
        records.size() > groupCapacity_) {
        return nullptr;
    }
    std::memcpy(at, records.data(), records.size());
    return at + records.size();
}

// Any stream's record length would do, as the constructor gives them all the same one, but there
// must be at least one stream.
std::unique_ptr<FormatOutput> MseedFormat::open(std::size_t, const std::string& name,
                                                rec2txt::UnixMs) {
    return std::make_unique<MseedOutput>(name, streams_.front().recordLength);
}

}  // namespace rectool
