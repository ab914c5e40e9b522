#pragma once

#include "rec2txt/export.h"

#include <cstdint>
#include <span>

#include "rec2txt/format.h"

// The converter's sample text file: a heading line, a header line, then one
// sample per line, every line ending in CR LF. Every tool that writes that
// file formats it with these.

namespace rec2txt {

// The longest header line and its terminator.
inline constexpr std::size_t kSampleTextHeaderCapacity = 96;
// "-32768\r\n"
inline constexpr std::size_t kLongestSampleLine = 8;

// The header line: the sample count, the format descriptor, the interval in
// seconds, the minute of the day and the seconds within it of the first
// sample, in fixed columns. Returns its length.
REC2TXT_EXPORT std::size_t formatSampleTextHeader(std::span<char, kSampleTextHeaderCapacity> line,
                                                  std::uint32_t count, std::int32_t msPerSample,
                                                  std::int32_t startMinute,
                                                  std::int32_t startMsInMinute);

// The same for the tick of the first sample.
REC2TXT_EXPORT std::size_t formatSampleTextHeader(std::span<char, kSampleTextHeaderCapacity> line,
                                                  std::uint32_t count, std::int32_t msPerSample,
                                                  TimeTick firstTick);

// One sample line, "%d\r\n"; at writes need room for kLongestSampleLine bytes.
// Returns its length.
REC2TXT_EXPORT std::size_t formatSampleLine(char* at, std::int16_t sample);

}  // namespace rec2txt
