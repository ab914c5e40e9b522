#pragma once

#include <cstdint>
#include <string>

// The numbers a station file gives, and the values each may take, which
// both readers check alike.

namespace rectool {

enum class Fact : std::uint8_t {
    latitude,     // degrees, -90 to 90
    longitude,    // degrees, -180 to 180
    elevation,    // m, any finite number
    depth,        // m, any finite number
    azimuth,      // degrees, 0 to 360
    dip,          // degrees, -90 to 90
    sampleRate,   // per second, finite and not below 0
    sensitivity,  // finite and above 0
    frequency,    // Hz, finite and not below 0
};

// Why value is not one of the fact (as "is not from -90 to 90"); empty
// when it is.
[[nodiscard]] std::string factProblem(Fact fact, double value);

// A number as the messages and the documents write it: the shortest text
// that reads back as the same double, without an exponent where that
// takes 24 characters at most ("45.5", "629000000", "-0.001", "1e-30").
[[nodiscard]] std::string numberText(double value);

}  // namespace rectool
