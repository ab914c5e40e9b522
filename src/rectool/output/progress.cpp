#include "rectool/output/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "rectool/output/duration_text.h"

namespace rectool {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(250);

}  // namespace

Progress::Progress(const char* label, bool enabled, std::uint64_t total)
    : label_(label),
      enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      total_(total),
      started_(std::chrono::steady_clock::now()) {}

void Progress::update(std::uint64_t done) {
    if (!enabled_) {
        return;
    }
    // The first line waits a little, so that its rate means something and a
    // short run shows none.
    const auto now = std::chrono::steady_clock::now();
    const auto since = drawn_ ? now - last_ : now - started_;
    if (since < kRedraw && (total_ == 0 || done < total_)) {
        return;
    }
    last_ = now;
    draw(done);
}

void Progress::draw(std::uint64_t done) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
    std::string line;
    char text[160];
    if (total_ > 0) {
        const double share =
            done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
        std::snprintf(text, sizeof text, "%s: %5.1f%% of %.1f MB, %.1f MB/s", label_, 100.0 * share,
                      static_cast<double>(total_) / 1e6, rate);
        line = text;
        if (done < total_ && rate > 0) {
            const double left = static_cast<double>(total_ - done) / 1e6 / rate;
            line +=
                ", " + durationText(static_cast<std::int64_t>(left * 1000)).substr(0, 8) + " left";
        }
    } else {
        std::snprintf(text, sizeof text, "%s: %.1f MB, %.1f MB/s", label_,
                      static_cast<double>(done) / 1e6, rate);
        line = text;
    }
    // In place on a terminal; a line of its own elsewhere.
    std::fprintf(stderr, terminal_ ? "\r\033[K%s" : "%s\n", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

// Where the line is not wiped, a log for instance, it always ends whole.
void Progress::complete() {
    if (enabled_ && (drawn_ || !terminal_)) {
        draw(total_);
    }
    finish();
}

void Progress::finish() {
    if (drawn_ && terminal_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    drawn_ = false;
}

}  // namespace rectool
