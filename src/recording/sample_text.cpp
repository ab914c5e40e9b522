/*
 * Writes samples as text: a header line in fixed columns, and a line for each sample. The
 * functions fill a buffer the caller owns and return the bytes written, line end included, so the
 * caller can move on by that much. The header overload that takes a tick splits it and leaves the
 * formatting to the other.
 */
#include "rec2txt/converter/sample_text.h"

#include <charconv>
#include <cstdio>

namespace rec2txt {

std::size_t formatSampleTextHeader(std::span<char, kSampleTextHeaderCapacity> line,
                                   std::uint32_t count, std::int32_t msPerSample,
                                   std::int32_t startMinute, std::int32_t startMsInMinute) {
    char countText[16];
    char interval[32];
    char minute[16];
    char seconds[24];
    std::snprintf(countText, sizeof countText, "%lu", static_cast<unsigned long>(count));
    std::snprintf(interval, sizeof interval, "%.3f", static_cast<double>(msPerSample) / 1000.0);
    std::snprintf(minute, sizeof minute, "%d.", startMinute);
    std::snprintf(seconds, sizeof seconds, "%d.%03d", startMsInMinute / 1000,
                  startMsInMinute % 1000);
    const int length = std::snprintf(line.data(), line.size(), "%-10s%-20s%-10s%-10s%-10s\r\n",
                                     countText, "(1f10.0)", interval, minute, seconds);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

std::size_t formatSampleTextHeader(std::span<char, kSampleTextHeaderCapacity> line,
                                   std::uint32_t count, std::int32_t msPerSample,
                                   TimeTick firstTick) {
    // The rest stays in milliseconds: tick 125250 gives minute 2 and 5250 ms, printed as "2." and
    // "5.250".
    const TimeTick startMinute = firstTick / 60000U;
    const TimeTick startMsInMinute = firstTick - startMinute * 60000U;
    return formatSampleTextHeader(line, count, msPerSample, static_cast<std::int32_t>(startMinute),
                                  static_cast<std::int32_t>(startMsInMinute));
}

// Writes no terminator. The longest value, -32768, takes six characters before the line end; -12
// returns 5.
std::size_t formatSampleLine(char* at, std::int16_t sample) {
    char* end = std::to_chars(at, at + kLongestSampleLine, sample).ptr;
    end[0] = '\r';
    end[1] = '\n';
    return static_cast<std::size_t>(end + 2 - at);
}

}  // namespace rec2txt
