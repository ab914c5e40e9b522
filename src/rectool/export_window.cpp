/*
 * Turns the optional start and end texts of an export into a window, on full times or on block
 * ticks. resolveWindow parses both texts before it looks at the recording, and walks the recording
 * when at least one of them is a time of day. Both resolvers return nothing once a message has
 * gone to standard error, while an absent option simply leaves its side of the window as it was.
 */
#include "rectool/export_window.h"

#include <cstdio>

#include "rec2txt/converter/time_text.h"
#include "rectool/block_walk.h"
#include "rectool/iso_time.h"

namespace rectool {

namespace {

// The full time of the first good block, read from its info block alone.
class FirstBlock : public BlockVisitor {
  public:
    rec2txt::SampleRange wanted(const WalkedBlock&) override { return {}; }
    bool onBlock(const WalkedBlock& block, std::span<const char>) override {
        start = block.start;
        return false;
    }
    void onDamage(const Damage&) override {}
    // Stays empty when the walk delivers no block; resolveWindow then counts from 1970-01-01.
    std::optional<UnixMs> start;
};

// Keeps two cases apart: an absent option gives a TimeText with neither field set, a refused text
// gives nullopt.
std::optional<TimeText> readOption(const char* name, const std::optional<std::string>& text) {
    if (!text) {
        return TimeText{};
    }
    auto parsed = parseTimeText(*text);
    if (!parsed) {
        std::fprintf(stderr,
                     "rectool: %s %s: not a UTC date-time (2025-12-01T10:00:07.000Z) or a time "
                     "of day (10:00:07.000)\n",
                     name, text->c_str());
    }
    return parsed;
}

}  // namespace

std::optional<rec2txt::TimeWindow> resolveWindow(const rec2txt::Recording& recording,
                                                 const std::optional<std::string>& start,
                                                 const std::optional<std::string>& end) {
    // Both texts are read before either result is checked, so two bad options give two messages in
    // one run.
    const auto from = readOption("--start", start);
    const auto to = readOption("--end", end);
    if (!from || !to) {
        return std::nullopt;
    }
    UnixMs firstDay = 0;
    // Full date-times need no day to count from, so the walk is left out for them.
    if (from->ofDay || to->ofDay) {
        FirstBlock first;
        (void)walkBlocks(recording, first);
        firstDay = dayStart(first.start.value_or(0));
    }
    rec2txt::TimeWindow window;
    if (from->instant || from->ofDay) {
        window.start = from->instant ? *from->instant : firstDay + *from->ofDay;
    }
    if (to->instant || to->ofDay) {
        window.end = to->instant ? *to->instant : firstDay + *to->ofDay;
        // From 22:00 to 06:00 the end moves from 21,600,000 to 108,000,000 ms into the first day,
        // past the start at 79,200,000. One day is added at most, so an end still not after a full
        // date-time start is refused below.
        if (to->ofDay && window.start && *window.end <= *window.start) {
            *window.end += kMsPerDay;
        }
    }
    if (window.start && window.end && *window.end <= *window.start) {
        std::fprintf(stderr, "rectool: the end %s is not after the start %s\n",
                     isoTime(*window.end).c_str(), isoTime(*window.start).c_str());
        return std::nullopt;
    }
    return window;
}

std::optional<rec2txt::TickWindow> resolveTickWindow(const std::optional<std::string>& start,
                                                     const std::optional<std::string>& end) {
    rec2txt::TickWindow window;
    // The tuples hold pointers, so the loop writes straight into the window's fields.
    for (const auto& [name, text, tick] : {std::tuple{"--start", &start, &window.startTime},
                                           std::tuple{"--end", &end, &window.endTime}}) {
        if (!*text) {
            continue;
        }
        const rec2txt::TimeTextValue value = rec2txt::readTimeText((*text)->c_str());
        if (value.problem != rec2txt::TimeTextProblem::none) {
            std::fprintf(stderr, "rectool: %s %s: not a time text (h:m:s, m:s or s)\n", name,
                         (*text)->c_str());
            return std::nullopt;
        }
        *tick = rec2txt::timeTextTick(value.ms);
    }
    // An endTime of 0 skips the order check; otherwise equal ticks are refused too.
    if (window.endTime != 0 && window.endTime <= window.startTime) {
        std::fputs("rectool: End Time must be after Start Time\n", stderr);
        return std::nullopt;
    }
    return window;
}

}  // namespace rectool
