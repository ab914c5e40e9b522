/*
 * Turns a layout pattern into the paths of an archive's files. parse() accepts a pattern only if
 * each file it names holds one channel's day or hour, and keeps that length as the span.
 * spanStart() then rounds a sample's time down to its file's start, and path() fills the pattern
 * from the codes and that start. problem() tells beforehand whether a set of codes would give a
 * path that cannot be used.
 */
#include "rectool/archive/layout.h"

#include <array>
#include <cstdio>

#include "rec2txt/iso_time.h"
#include "rectool/output/messages.h"

namespace rectool {

namespace {

// These number the places in kFields, and in the arrays marks and values given to expand(); all
// must keep the same order.
enum Field : std::uint8_t {
    network,
    station,
    location,
    channel,
    year,
    doy,
    month,
    day,
    hour,
    quality
};
constexpr std::array<std::string_view, 10> kFields = {
    "network", "station", "location", "channel", "year", "doy", "month", "day", "hour", "quality"};
constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kHourMs = 3600000;

// The width is a minimum: 7 with 3 digits gives "007", and a longer number is not cut.
std::string padded(std::int64_t number, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", digits, static_cast<long long>(number));
    return text;
}

bool isCodeCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Each folder of a path, and whether one is empty, . or ..
bool hasBadFolder(std::string_view path) {
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = path.find('/', from);
        const std::string_view part = path.substr(from, slash - from);
        // "a//b" and "a/" both give an empty part; the last part, the file's own name, is tested
        // like the folders.
        if (part.empty() || part == "." || part == "..") {
            return true;
        }
        if (slash == std::string_view::npos) {
            return false;
        }
        from = slash + 1;
    }
}

}  // namespace

// An empty result means no problem, and an empty code has none here. As / and . are refused, a
// code cannot add a folder to the path.
std::string codePathProblem(std::string_view what, std::string_view code) {
    for (const char c : code) {
        if (!isCodeCharacter(c)) {
            return joined(what, " '", std::string(code).c_str(),
                          "' cannot name an archive's files: its codes take only letters, "
                          "digits, - and _");
        }
    }
    return {};
}

std::optional<ArchiveLayout> ArchiveLayout::parse(std::string_view pattern, std::string& why) {
    auto parsed = NamePattern::parse(pattern, kFields, why);
    if (!parsed) {
        return std::nullopt;
    }
    const bool byDay = parsed->has(doy) || (parsed->has(month) && parsed->has(day));
    if (!parsed->has(year) || !parsed->has(channel) || !byDay) {
        why =
            "a layout must hold {year}, {channel}, and {doy} or {month} with {day}, so that "
            "each file holds one channel's day or less";
        return std::nullopt;
    }
    // Tested after the required fields, so the pattern is not empty and has a first character.
    if (pattern.front() == '/') {
        why = "a layout is a path under the archive's root, not an absolute one";
        return std::nullopt;
    }
    // The pattern's own folders; those its codes make are checked with them.
    const std::array<std::string, 10> marks = {"n", "s", "l", "c", "y", "d", "m", "d", "h", "q"};
    if (hasBadFolder(parsed->expand(marks))) {
        why = "a layout may not hold an empty folder, . or ..";
        return std::nullopt;
    }
    const std::int64_t span = parsed->has(hour) ? kHourMs : kDayMs;
    return ArchiveLayout(std::move(*parsed), span);
}

rec2txt::UnixMs ArchiveLayout::spanStart(rec2txt::UnixMs t) const {
    const rec2txt::UnixMs day = rec2txt::dayStart(t);
    // The division drops the remainder: for 13:25 and a span of an hour, 48300000 / 3600000 is 13,
    // which gives 13:00. With a span of a day it is 0, and the day's start remains.
    return day + (t - day) / spanMs_ * spanMs_;
}

// Expects a time from spanStart(), so that all samples of one file give one path. For 1 February
// the day of the year is "032", the month "02" and the day "01".
std::string ArchiveLayout::path(const TraceCodes& codes, rec2txt::UnixMs spanStart) const {
    const rec2txt::CivilTime time = rec2txt::civilTime(spanStart);
    const std::array<std::string, 10> values = {codes.network,         codes.station,
                                                codes.location,        codes.channel,
                                                padded(time.year, 4),  padded(time.dayOfYear, 3),
                                                padded(time.month, 2), padded(time.day, 2),
                                                padded(time.hour, 2),  "D"};
    return pattern_.expand(values);
}

std::string ArchiveLayout::problem(const TraceCodes& codes) const {
    const std::array<std::pair<const char*, const std::string*>, 4> named = {
        {{"network", &codes.network},
         {"station", &codes.station},
         {"location", &codes.location},
         {"channel", &codes.channel}}};
    for (const auto& [what, code] : named) {
        if (std::string why = codePathProblem(what, *code); !why.empty()) {
            return why;
        }
    }
    // Any time will do here, as its fields are digits and not empty. An empty location is harmless
    // within a name but not as a folder of its own: "{station}/{location}/{channel}" would hold
    // two slashes in a row.
    if (hasBadFolder(path(codes, 0))) {
        return joined("the layout ", pattern_.text(),
                      " makes a folder without a name of these codes (an empty location?)");
    }
    return {};
}

}  // namespace rectool
