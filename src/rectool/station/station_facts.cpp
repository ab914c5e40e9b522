/*
 * Holds the limits of each number a station file can give and writes numbers as text. factProblem
 * looks up the range of a fact and returns its wording when the value falls outside, or an empty
 * string when it fits.
 */
#include "rectool/station/station_facts.h"

#include <array>
#include <charconv>
#include <cmath>

namespace rectool {

namespace {

struct Range {
    double least;
    double most;
    bool leastIncluded;
    const char* text;
};

Range rangeOf(Fact fact) {
    // Infinity serves as "no limit"; infinite values themselves are refused by the isfinite test
    // in factProblem, which also refuses NaN.
    constexpr double kAny = HUGE_VAL;
    switch (fact) {
        case Fact::latitude:
            return {-90, 90, true, "is not from -90 to 90 degrees"};
        case Fact::longitude:
            return {-180, 180, true, "is not from -180 to 180 degrees"};
        case Fact::azimuth:
            return {0, 360, true, "is not from 0 to 360 degrees"};
        case Fact::dip:
            return {-90, 90, true, "is not from -90 to 90 degrees"};
        case Fact::sampleRate:
            return {0, kAny, true, "is not a finite number of 0 or more"};
        case Fact::frequency:
            return {0, kAny, true, "is not a finite number of 0 or more"};
        case Fact::sensitivity:
            return {0, kAny, false, "is not a finite number above 0"};
        case Fact::elevation:
        case Fact::depth:
            break;
    }
    return {-kAny, kAny, true, "is not a finite number"};
}

}  // namespace

std::string factProblem(Fact fact, double value) {
    const Range range = rangeOf(fact);
    // Sensitivity excludes its lower limit, so 0 is refused there but accepted as a sample rate.
    const bool above = range.leastIncluded ? value >= range.least : value > range.least;
    if (std::isfinite(value) && above && value <= range.most) {
        return {};
    }
    return range.text;
}

std::string numberText(double value) {
    // Without an exponent while that takes at most 24 characters.
    std::array<char, 24> fixed{};
    // to_chars reports an error when the text does not fit: 1e-30 needs 32 characters in this
    // form, so it falls through to the shortest form below.
    const auto plain =
        std::to_chars(fixed.data(), fixed.data() + fixed.size(), value, std::chars_format::fixed);
    if (plain.ec == std::errc()) {
        // to_chars writes no terminating zero, so the end pointer sets the length.
        return {fixed.data(), plain.ptr};
    }
    std::array<char, 32> text{};
    // The shortest form of a double takes at most 24 characters, so this buffer suffices and the
    // result needs no check.
    const auto made = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), made.ptr};
}

}  // namespace rectool
