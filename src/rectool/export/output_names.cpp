/*
 * Builds output names from patterns and the fields of one output. A pattern is parsed against
 * kOutputPlaceholders, and from then on a placeholder is known by its position there:
 * expandPattern lists the values in that order, and the patternHas checks look their names up in
 * the same array. Dates and times come from the fields' start. The default SAC name is joined
 * directly, with no pattern.
 */
#include "rectool/export/output_names.h"

#include <algorithm>
#include <cstdio>

#include "rec2txt/iso_time.h"
#include "rectool/output/messages.h"

namespace rectool {

std::string fileTime(rec2txt::UnixMs t) {
    std::string text;
    for (const char c : rec2txt::isoTime(t)) {
        if (c != '-' && c != ':') {
            text += c;
        }
    }
    return text;
}

namespace {

// digits is the least width: 7 with 3 digits gives 007, and a longer number is kept whole.
std::string padded(std::int64_t number, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(number));
    return text;
}

// A name that is not in the array gives the array's size, 13, an index that no parsed piece holds,
// so patternHas answers false for it.
std::size_t fieldIndex(std::string_view field) {
    return static_cast<std::size_t>(
        std::find(kOutputPlaceholders.begin(), kOutputPlaceholders.end(), field) -
        kOutputPlaceholders.begin());
}

}  // namespace

std::optional<NamePattern> parseOutputPattern(const std::string& pattern, std::string& why) {
    auto parsed = NamePattern::parse(pattern, kOutputPlaceholders, why);
    if (!parsed) {
        why = joined("--output-pattern ", pattern, ": ", why);
    }
    return parsed;
}

std::string expandPattern(const NamePattern& pattern, const OutputFields& fields) {
    const rec2txt::CivilTime time = rec2txt::civilTime(fields.start);
    // The order must be that of kOutputPlaceholders: two entries swapped would still compile and
    // put the wrong values into names.
    const std::array<std::string, kOutputPlaceholders.size()> values = {
        std::to_string(fields.channel),
        fields.code,
        fields.network,
        fields.station,
        fields.location,
        "D",
        std::to_string(fields.segment),
        fileTime(fields.start),
        padded(time.year, 4),
        padded(time.dayOfYear, 3),
        padded(time.month, 2),
        padded(time.day, 2),
        padded(time.hour, 2)};
    return pattern.expand(values);
}

bool patternHas(const NamePattern& pattern, std::string_view field) {
    return pattern.has(fieldIndex(field));
}

// {start} does not count here, though its text holds the date.
bool patternHasDay(const NamePattern& pattern) {
    return patternHas(pattern, "doy") || patternHas(pattern, "day") || patternHas(pattern, "hour");
}

bool patternHasSegment(const NamePattern& pattern) {
    return patternHas(pattern, "segment") || patternHas(pattern, "start");
}

bool patternHasChannel(const NamePattern& pattern) {
    return patternHas(pattern, "channel") || patternHas(pattern, "code");
}

// An empty location leaves two dots in a row; a repeat of 0 or 1 adds nothing.
std::string defaultSacName(const OutputFields& fields, std::size_t repeat) {
    const rec2txt::CivilTime time = rec2txt::civilTime(fields.start);
    return joined(fields.network, ".", fields.station, ".", fields.location, ".", fields.code,
                  ".D.", padded(time.year, 4), ".", padded(time.dayOfYear, 3), ".",
                  padded(time.hour, 2), padded(time.minute, 2), padded(time.second, 2),
                  repeat > 1 ? joined(".", std::to_string(repeat)) : std::string(), ".SAC");
}

std::string sacPatternProblem(const NamePattern& pattern, std::size_t channelCount) {
    if (channelCount > 1 && !patternHasChannel(pattern)) {
        return "--output-pattern must hold {code} or {channel} for several channels of SAC files";
    }
    if (!patternHasSegment(pattern)) {
        return "--output-pattern must hold {segment} or {start}: a SAC file holds one segment";
    }
    return {};
}

std::string patternFromPath(const std::string& path, const char* field) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot counts only within the last part of the path and not as its first character: a.b/out
    // and dir/.out have no extension, so the field goes at their end.
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension) {
        return path + "-" + field;
    }
    return path.substr(0, dot) + "-" + field + path.substr(dot);
}

}  // namespace rectool
