/*
 * Draws a progress line on standard error, each redraw starting with a carriage return to
 * overwrite the last. drawn_ notes that a line stands open, which finish() ends.
 */
#include "rectool/progress.h"

#include <cstdio>

namespace rectool {

void Progress::update(std::uint64_t done) {
    if (!enabled_ || total_ == 0) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call and one that reaches the total get past the 250 ms limit.
    if (drawn_ && now - last_ < std::chrono::milliseconds(250) && done < total_) {
        return;
    }
    last_ = now;
    drawn_ = true;
    const double share =
        done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    std::fprintf(stderr, "\r%s: %5.1f%% of %.1f MB", label_, 100.0 * share,
                 static_cast<double>(total_) / 1e6);
    std::fflush(stderr);
}

void Progress::complete() {
    if (drawn_) {
        update(total_);
    }
    finish();
}

void Progress::finish() {
    if (drawn_) {
        std::fputs("\n", stderr);
        drawn_ = false;
    }
}

}  // namespace rectool
