#pragma once

#include <chrono>
#include <cstdint>

namespace rectool {

// A progress line on standard error, redrawn at most a few times a second:
// how far the work is, how fast it goes, and, with a known size, how long
// it has left. On a terminal it is redrawn in place and wiped before any
// other message and at the end, so that no half line stays on the screen;
// elsewhere (when forced) each line ends where it is left.
class Progress {
  public:
    // label: the command, as "export"; total: the bytes to go through, 0
    // when not known.
    Progress(const char* label, bool enabled, std::uint64_t total);
    void update(std::uint64_t done);
    // Takes the line away, as before another message.
    void finish();
    // The same at the end of the work, showing it whole first.
    void complete();

  private:
    void draw(std::uint64_t done);

    const char* label_;
    bool enabled_;
    bool terminal_;
    std::uint64_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace rectool
