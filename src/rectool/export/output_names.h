#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rec2txt/timeline.h"
#include "rectool/export/name_pattern.h"

namespace rectool {

// The placeholders of --output-pattern, in every format.
inline constexpr std::array<std::string_view, 13> kOutputPlaceholders = {
    "channel", "code", "network", "station", "location", "quality", "segment",
    "start",   "year", "doy",     "month",   "day",      "hour"};

// The fields of an output's name.
struct OutputFields {
    std::int32_t channel = 0;   // {channel}: its number, from 1; 0 for several
    std::int32_t segment = 1;   // {segment}, counted from 1
    rec2txt::UnixMs start = 0;  // {start}, as 20251201T100007.000Z, and the date's fields
    std::string code;           // {code}: the channel's code
    std::string network;
    std::string station;
    std::string location;
};

// The pattern of --output-pattern (or of -o, which may hold placeholders
// too). Nothing, and the whole message, for an unknown placeholder or a
// lone brace.
[[nodiscard]] std::optional<NamePattern> parseOutputPattern(const std::string& pattern,
                                                            std::string& why);

[[nodiscard]] std::string expandPattern(const NamePattern& pattern, const OutputFields& fields);

// Whether the pattern holds the placeholder, named without braces.
[[nodiscard]] bool patternHas(const NamePattern& pattern, std::string_view field);
// Whether it names files by the day (or hour) of their samples.
[[nodiscard]] bool patternHasDay(const NamePattern& pattern);
// Whether it names a file per segment.
[[nodiscard]] bool patternHasSegment(const NamePattern& pattern);
// Whether it names a file per channel.
[[nodiscard]] bool patternHasChannel(const NamePattern& pattern);

// The field's name of a SAC file of one segment, when no --output-pattern
// is given: NET.STA.LOC.CHA.D.YEAR.DOY.HHMMSS.SAC at the time of its first
// sample, and before .SAC .2, .3 ... (repeat > 1) for the later segments
// of the channel that start in the same second.
[[nodiscard]] std::string defaultSacName(const OutputFields& fields, std::size_t repeat);

// Why a pattern cannot name one SAC file per channel and segment of
// channelCount channels (it must hold {code} or {channel} for several, and
// {segment} or {start}); empty when it can.
[[nodiscard]] std::string sacPatternProblem(const NamePattern& pattern, std::size_t channelCount);

// A pattern from a path: the field inserted before its extension, as
// "out.csv" and "{start}" give "out-{start}.csv".
[[nodiscard]] std::string patternFromPath(const std::string& path, const char* field);

// An instant in a form that every file system takes: 20251201T100007.000Z.
[[nodiscard]] std::string fileTime(rec2txt::UnixMs t);

}  // namespace rectool
