#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rec2txt/timeline.h"

namespace rectool {

// The fields of an output pattern.
struct OutputFields {
    std::int32_t channel = 0;   // {channel}
    std::int32_t segment = 1;   // {segment}, counted from 1
    rec2txt::UnixMs start = 0;  // {start}, as 20251201T100007.000Z
};

[[nodiscard]] std::string expandPattern(const std::string& pattern, const OutputFields& fields);

// The same with {code}, the channel code of a miniSEED or SAC export.
[[nodiscard]] std::string expandPattern(const std::string& pattern, const OutputFields& fields,
                                        const std::string& code);

// The names of SAC files, one per channel and segment, when no
// --output-pattern is given: HHZ.1.20251201T100007.000Z.sac. {segment}
// keeps apart two segments that start at the same instant, as a block
// recorded twice does.
inline constexpr const char* kDefaultSacPattern = "{code}.{segment}.{start}.sac";

// Why a pattern cannot name one SAC file per channel and segment of
// channelCount channels (it must hold {code} or {channel} for several, and
// {segment} or {start}); empty when it can.
[[nodiscard]] std::string sacPatternProblem(const std::string& pattern, std::size_t channelCount);

[[nodiscard]] bool patternHas(const std::string& pattern, const char* field);

// A pattern from a path: the field inserted before its extension, as
// "out.csv" and "{start}" give "out-{start}.csv".
[[nodiscard]] std::string patternFromPath(const std::string& path, const char* field);

// An instant in a form that every file system takes: 20251201T100007.000Z.
[[nodiscard]] std::string fileTime(rec2txt::UnixMs t);

}  // namespace rectool
