/*
 * Formats samples as rows of csv or tsv text: a time column if wanted, then the chosen channels in
 * the order given. appendRows makes room for the longest possible rows, has writeTime and to_chars
 * write straight into it, and cuts off the rest. With seconds as the time column, setOrigin must
 * come before the rows, as times are counted from it.
 */
#include "rectool/table_rows.h"

#include <charconv>
#include <cstring>

#include "rectool/iso_time.h"

namespace rectool {

namespace {

// The longest row part: a time ("-9223372036854775.808" or an ISO instant)
// and a separator, or a sample and a separator.
constexpr std::size_t kLongestTime = 32;
// "-32768" has six characters, and the separator is the seventh.
constexpr std::size_t kLongestSample = 7;

// value must be below 100, since a larger one gives a first character that is no digit. 7 gives
// "07".
char* twoDigits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

}  // namespace

TableRows::TableRows(ExportFormat format, TimeColumn time, std::vector<std::int32_t> channels,
                     std::int32_t numChannels, std::int32_t msPerSample)
    : separator_(format == ExportFormat::tsv ? '\t' : ','),
      time_(time),
      channels_(std::move(channels)),
      numChannels_(numChannels),
      msPerSample_(msPerSample) {}

std::string TableRows::headerRow() const {
    std::string row;
    if (time_ == TimeColumn::iso) {
        row = "time";
    } else if (time_ == TimeColumn::seconds) {
        row = "seconds";
    }
    for (const std::int32_t channel : channels_) {
        // The row is empty only before the first channel when there is no time column, so no
        // separator leads the line.
        if (!row.empty()) {
            row += separator_;
        }
        row += "ch" + std::to_string(channel);
    }
    return row + "\n";
}

char* TableRows::writeTime(char* at, rec2txt::UnixMs t, rec2txt::UnixMs& cachedDay,
                           std::string& datePrefix) const {
    if (time_ == TimeColumn::seconds) {
        const rec2txt::UnixMs offset = t - origin_;
        // Negating as unsigned also works for the smallest 64-bit value, which has no positive
        // counterpart. The sign is written apart because -500 / 1000 is 0 and would lose it: -500
        // ms gives "-0.500".
        const std::uint64_t magnitude = offset < 0 ? 0 - static_cast<std::uint64_t>(offset)
                                                   : static_cast<std::uint64_t>(offset);
        if (offset < 0) {
            *at++ = '-';
        }
        at = std::to_chars(at, at + 24, magnitude / 1000).ptr;
        const auto ms = static_cast<unsigned>(magnitude % 1000);
        *at++ = '.';
        *at++ = static_cast<char>('0' + ms / 100);
        return twoDigits(at, ms % 100);
    }
    const rec2txt::UnixMs day = dayStart(t);
    // The date text is built again only when the day changes, so rows of the same day just copy
    // it.
    if (day != cachedDay) {
        cachedDay = day;
        datePrefix = isoDate(day) + "T";
    }
    std::memcpy(at, datePrefix.data(), datePrefix.size());
    at += datePrefix.size();
    // Milliseconds since midnight, from which each field is cut: 3723004 gives 01:02:03.004.
    const auto ms = static_cast<unsigned>(t - day);
    at = twoDigits(at, ms / 3600000);
    *at++ = ':';
    at = twoDigits(at, ms / 60000 % 60);
    *at++ = ':';
    at = twoDigits(at, ms / 1000 % 60);
    *at++ = '.';
    *at++ = static_cast<char>('0' + ms % 1000 / 100);
    at = twoDigits(at, ms % 100);
    *at++ = 'Z';
    return at;
}

void TableRows::appendRows(std::string& out, rec2txt::UnixMs blockStart,
                           std::span<const std::int16_t> interleaved, std::int32_t first,
                           std::int32_t count) const {
    if (count <= 0) {
        return;
    }
    // An upper bound per row, which lets the writes below go without checks of their own; a longer
    // time or another column must raise it.
    const std::size_t rowCapacity = kLongestTime + 1 + channels_.size() * (kLongestSample + 1);
    const std::size_t begin = out.size();
    out.resize(begin + rowCapacity * static_cast<std::size_t>(count));
    char* at = out.data() + begin;
    // -1 is no midnight, so the first row always builds the date prefix.
    rec2txt::UnixMs cachedDay = -1;
    std::string datePrefix;
    const auto stride = static_cast<std::size_t>(numChannels_);
    for (std::int32_t i = first; i < first + count; ++i) {
        const char* rowStart = at;
        if (time_ != TimeColumn::none) {
            at = writeTime(at, blockStart + std::int64_t{i} * msPerSample_, cachedDay, datePrefix);
        }
        // Rows lie numChannels_ samples apart however few channels are exported: with 3 channels,
        // row 2 starts at sample 6. Channel numbers count from 1, hence the - 1 below.
        const std::int16_t* row = interleaved.data() + static_cast<std::size_t>(i) * stride;
        for (const std::int32_t channel : channels_) {
            if (at != rowStart) {
                *at++ = separator_;
            }
            at = std::to_chars(at, at + kLongestSample, row[channel - 1]).ptr;
        }
        *at++ = '\n';
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace rectool
