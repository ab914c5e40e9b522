/*
 * Formats a block's interleaved 16-bit samples as csv or tsv rows, with an optional time cell
 * before the chosen channels' cells. Sample cells are fixed-size copies from a table indexed by
 * the sample's bit pattern, and ISO times are stepped from row to row. These copies may write past
 * the text they keep, so a buffer for writeRows needs rowCapacity bytes per row, as appendRows
 * provides. Times in seconds count from origin_, which is 1970 until setOrigin is called.
 */
#include "rectool/export/table/table_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "rec2txt/iso_time.h"
#include "rectool/output/channel_name.h"

namespace rectool {

namespace {

// The longest row part: a time ("-9223372036854775.808" or an ISO instant)
// and a separator, or a sample and a separator.
constexpr std::size_t kLongestTime = 32;
// The copy in TimeCells reads 32 bytes from the ISO text's buffer however short the text is, so a
// smaller buffer would be read past its end.
static_assert(kLongestTime <= rec2txt::kIsoTimeCapacity,
              "an ISO time is copied as kLongestTime bytes");
constexpr std::size_t kLongestSample = 7;

char* twoDigits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

}  // namespace

ValueTexts::ValueTexts() : text(65536), length(65536) {
    // The counter is wider than 16 bits so that it can pass 32767 and end the loop. The cast puts
    // negative values in the upper half, -1 at 65535 and -32768 at 32768, which is the index
    // writeRows computes from a sample. The longest text, "-32768", takes 6 of the 8 bytes.
    for (std::int32_t value = -32768; value <= 32767; ++value) {
        const auto index = static_cast<std::uint16_t>(value);
        char* at = text[index].data();
        length[index] = static_cast<std::uint8_t>(std::to_chars(at, at + 8, value).ptr - at);
    }
}

TableRows::TableRows(ExportFormat format, TimeColumn time, std::vector<std::int32_t> channels,
                     std::int32_t numChannels, std::int32_t msPerSample,
                     std::shared_ptr<const ValueTexts> values, std::vector<std::string> names)
    : separator_(format == ExportFormat::tsv ? '\t' : ','),
      time_(time),
      channels_(std::move(channels)),
      names_(std::move(names)),
      numChannels_(numChannels),
      msPerSample_(msPerSample),
      values_(std::move(values)) {}

// Three channels give 32 + 1 + 3 * 8 + 8 = 65 bytes. The last 8 leave room for the final value's
// copy, which runs on past the value's own text.
std::size_t TableRows::rowCapacityFor(std::size_t channels) {
    // Each value is copied as 8 bytes, whatever its length.
    return kLongestTime + 1 + channels * (kLongestSample + 1) + 8;
}

std::string TableRows::headerRow() const {
    std::string row;
    if (time_ == TimeColumn::iso) {
        row = "time";
    } else if (time_ == TimeColumn::epoch) {
        row = "epoch";
    } else if (time_ == TimeColumn::seconds) {
        row = "seconds";
    }
    for (std::size_t k = 0; k < channels_.size(); ++k) {
        if (!row.empty()) {
            row += separator_;
        }
        row += names_.empty() ? channelName(channels_[k]) : names_[k];
    }
    return row + "\n";
}

char* TableRows::writeSeconds(char* at, rec2txt::UnixMs t) const {
    // Seconds with milliseconds, from the first sample written or from 1970.
    const rec2txt::UnixMs offset = time_ == TimeColumn::seconds ? t - origin_ : t;
    // Negating as unsigned also works for the lowest 64-bit value, whose magnitude no signed
    // 64-bit value can hold. An offset of -5 has magnitude 5 and becomes "-0.005"; the sign is
    // written apart because 5 / 1000 is 0 and carries none.
    const std::uint64_t magnitude =
        offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : static_cast<std::uint64_t>(offset);
    if (offset < 0) {
        *at++ = '-';
    }
    at = std::to_chars(at, at + 24, magnitude / 1000).ptr;
    const auto ms = static_cast<unsigned>(magnitude % 1000);
    *at++ = '.';
    *at++ = static_cast<char>('0' + ms / 100);
    return twoDigits(at, ms % 100);
}

// The time cell of each row in turn.
class TableRows::TimeCells {
  public:
    TimeCells(const TableRows& rows, rec2txt::UnixMs first)
        : rows_(rows), t_(first), iso_(first, rows.msPerSample_) {}

    char* write(char* at) {
        if (rows_.time_ != TimeColumn::iso) {
            at = rows_.writeSeconds(at, t_);
            t_ += rows_.msPerSample_;
            return at;
        }
        // A fixed length copied, which the row's room allows for.
        std::memcpy(at, iso_.data(), kLongestTime);
        at += iso_.size();
        iso_.next();
        return at;
    }

  private:
    const TableRows& rows_;
    rec2txt::UnixMs t_;
    rec2txt::IsoTimeSteps iso_;
};

char* TableRows::writeRows(char* at, rec2txt::UnixMs blockStart,
                           std::span<const std::int16_t> interleaved, std::int32_t first,
                           std::int32_t count) const {
    TimeCells times(*this, blockStart + std::int64_t{first} * msPerSample_);
    const auto stride = static_cast<std::size_t>(numChannels_);
    const ValueTexts& values = *values_;
    for (std::int32_t i = first; i < first + count; ++i) {
        const char* rowStart = at;
        if (time_ != TimeColumn::none) {
            at = times.write(at);
        }
        const std::int16_t* row = interleaved.data() + static_cast<std::size_t>(i) * stride;
        for (const std::int32_t channel : channels_) {
            if (at != rowStart) {
                *at++ = separator_;
            }
            // Channels count from 1, columns from 0: with 4 channels recorded, sample 2 of channel
            // 3 is element 2 * 4 + 2 = 10.
            const auto index = static_cast<std::uint16_t>(row[channel - 1]);
            std::memcpy(at, values.text[index].data(), 8);
            at += values.length[index];
        }
        *at++ = '\n';
    }
    return at;
}

char* TableRows::writeFillRows(char* at, rec2txt::UnixMs from, std::int32_t count,
                               std::string_view cell) const {
    TimeCells times(*this, from);
    for (std::int32_t i = 0; i < count; ++i) {
        const char* rowStart = at;
        if (time_ != TimeColumn::none) {
            at = times.write(at);
        }
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            // An empty cell leaves `at` at the row's start when there is no time column, so c > 0
            // is needed to keep the later separators: three empty cells give ",,".
            if (at != rowStart || c > 0) {
                *at++ = separator_;
            }
            at = std::copy(cell.begin(), cell.end(), at);
        }
        *at++ = '\n';
    }
    return at;
}

void TableRows::appendRows(std::string& out, rec2txt::UnixMs blockStart,
                           std::span<const std::int16_t> interleaved, std::int32_t first,
                           std::int32_t count) const {
    if (count <= 0) {
        return;
    }
    // Kept as an offset, since the resize may move the string's buffer. The second resize cuts off
    // what the upper bound left unused.
    const std::size_t begin = out.size();
    out.resize(begin + rowCapacity() * static_cast<std::size_t>(count));
    char* end = writeRows(out.data() + begin, blockStart, interleaved, first, count);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace rectool
