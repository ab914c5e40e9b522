#pragma once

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

[[nodiscard]] bool patternHas(const std::string& pattern, const char* field);

// A pattern from a path: the field inserted before its extension, as
// "out.csv" and "{start}" give "out-{start}.csv".
[[nodiscard]] std::string patternFromPath(const std::string& path, const char* field);

// An instant in a form that every file system takes: 20251201T100007.000Z.
[[nodiscard]] std::string fileTime(rec2txt::UnixMs t);

}  // namespace rectool
