/*
 * Writes csv and tsv tables, with one TableRows for each output. The constructor decides the shape
 * from the pattern: if it names a channel, each channel gets its own output, otherwise all columns
 * share one. rows_ and groupChannel_ run in parallel by output number, and so does names_ when it
 * is filled. open starts a file with its header row, make renders the rows of recorded samples,
 * and fill writes the rows that stand in for a gap.
 */
#include "rectool/export/table/table_format.h"

#include <algorithm>
#include <memory>

#include "rectool/export/output_names.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/output.h"

namespace rectool {

namespace {

// A csv or tsv file: its header row, then the rows as they come.
class TableOutput final : public FormatOutput {
  public:
    TableOutput(const std::string& name, const std::string& headerRow)
        : output_(Output::create(name)) {
        // A file that could not be created gets no header row; its error is left for the caller to
        // find through ok().
        if (output_.ok()) {
            output_.write(headerRow);
        }
    }
    void write(std::string_view made) override { output_.write(made); }
    [[nodiscard]] bool ok() const override { return output_.ok(); }
    [[nodiscard]] int error() const override { return output_.error(); }
    [[nodiscard]] bool close() override { return output_.close(); }
    [[nodiscard]] bool discard() override { return output_.discard(); }

  private:
    Output output_;
};

}  // namespace

// Splitting and filling each set a flag, while marked gaps set neither. Without a fill value the
// cell of a missing sample is empty.
TableFormat::TableFormat(const rec2txt::FileHeader& header, ExportFormat format, TimeColumn time,
                         GapMode gaps, const std::vector<std::int32_t>& channels,
                         NamePattern pattern, StationCodes codes,
                         std::optional<std::int32_t> fillValue,
                         const std::vector<std::string>& names)
    : split_(gaps == GapMode::split),
      fill_(gaps == GapMode::fill),
      fillCell_(fillValue ? std::to_string(*fillValue) : std::string()),
      pattern_(std::move(pattern)),
      codes_(std::move(codes)) {
    const bool perChannel = patternHasChannel(pattern_);
    // One table of value texts is shared by the rows of every output, not built again for each
    // channel.
    const auto values = std::make_shared<const ValueTexts>();
    if (perChannel) {
        // names must be empty or hold one entry for each channel, since it is read by the same
        // index.
        for (std::size_t k = 0; k < channels.size(); ++k) {
            const std::vector<std::string> named =
                names.empty() ? std::vector<std::string>{} : std::vector{names[k]};
            rows_.emplace_back(format, time, std::vector<std::int32_t>{channels[k]},
                               header.numChannels, header.msPerSample, values, named);
            groupChannel_.push_back(channels[k]);
            if (!names.empty()) {
                names_.push_back(names[k]);
            }
        }
    } else {
        rows_.emplace_back(format, time, channels, header.numChannels, header.msPerSample, values,
                           names);
        // Channels count from 1, so 0 is free to mean all of them. names_ stays empty here, and
        // outputChannelName returns before it would look there.
        groupChannel_.push_back(0);
    }
    // Room for a full record's rows, each as wide as one output makes it: one channel, or all of
    // them.
    const auto rows = static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(header));
    groupCapacity_ = rows * TableRows::rowCapacityFor(perChannel ? 1 : channels.size());
}

std::string TableFormat::outputName(std::size_t output, std::int32_t segment,
                                    rec2txt::UnixMs start) const {
    // The channel's code is looked up only for an output of one channel, as a shared output has no
    // single code to give. codes_.channels must then follow the order of the outputs.
    const std::int32_t channel = groupChannel_[output];
    return expandPattern(
        pattern_, {channel, segment, start, channel > 0 ? codes_.channels[output] : std::string(),
                   codes_.network, codes_.station, codes_.location});
}

std::string TableFormat::outputChannelName(std::size_t output) const {
    // A shared output belongs to no one channel, so its name is empty.
    if (groupChannel_[output] == 0) {
        return {};
    }
    return names_.empty() ? channelName(groupChannel_[output]) : names_[output];
}

bool TableFormat::namesFromSegments() const {
    return patternHasSegment(pattern_);
}

char* TableFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                        rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    // The whole block's samples go in with the wanted range; which columns to take was settled
    // when the TableRows was made.
    return rows_[group].writeRows(at, block.start, samples, wanted.first, wanted.count);
}

void TableFormat::setOrigin(rec2txt::UnixMs first) {
    // Every output gets the same first instant, so that the files of separate channels agree with
    // each other.
    for (TableRows& rows : rows_) {
        rows.setOrigin(first);
    }
}

void TableFormat::fill(FormatOutput& out, std::size_t output, rec2txt::UnixMs from,
                       std::int64_t count) {
    // A long gap is written a piece at a time.
    constexpr std::int64_t kRowsAtOnce = 4096;
    std::string rows;
    // A gap of 10000 rows goes out as 4096, 4096 and 1808, which bounds the memory used. A failed
    // output ends the loop early.
    for (std::int64_t done = 0; done < count && out.ok(); done += kRowsAtOnce) {
        const auto step = static_cast<std::int32_t>(std::min(kRowsAtOnce, count - done));
        // This is room to write in, not the length of the text: writeFillRows returns where it
        // stopped, and only the part before that is written.
        rows.resize(static_cast<std::size_t>(step) *
                    (rows_[output].rowCapacity() + fillCell_.size() * 8));
        // Each piece starts where the last one ended: at 10 ms per sample the second begins 40960
        // ms after from.
        char* end = rows_[output].writeFillRows(
            rows.data(), from + done * rows_[output].msPerSample(), step, fillCell_);
        out.write(std::string_view(rows.data(), static_cast<std::size_t>(end - rows.data())));
    }
}

std::unique_ptr<FormatOutput> TableFormat::open(std::size_t output, const std::string& name,
                                                rec2txt::UnixMs) {
    // The header row comes from the same TableRows that writes this output's rows, so both have
    // the same columns.
    return std::make_unique<TableOutput>(name, rows_[output].headerRow());
}

}  // namespace rectool
