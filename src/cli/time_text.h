#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rec2txt/format.h"

// A time tick is an unsigned 32-bit count of milliseconds of the day.
using TimeTick = rec2txt::TimeTick;

// Reads a time text ("s", "m:s" or "h:m:s", seconds with a fraction) into a
// count of milliseconds. A refused text gets one message on standard output
// and no value; every other value, -1 included, is a real time.
std::optional<std::int64_t> convertTime(const char* text);

// Writes a tick as "h:mm:ss.mmm"; text should hold at least 15 bytes.
void timeTick2String(TimeTick tick, std::span<char> text);

// Writes seconds since 1970-01-01 UTC as "mm/dd/yy hh:mm:ss"; text should hold
// at least 18 bytes.
void makeTimeStr(std::int32_t seconds, std::span<char> text);
