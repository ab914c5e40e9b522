#pragma once

#include <chrono>
#include <cstdint>

namespace rectool {

// A progress line on standard error, redrawn at most a few times a second.
class Progress {
  public:
    // label: the command, as "export".
    Progress(const char* label, bool enabled, std::uint64_t total)
        : label_(label), enabled_(enabled), total_(total) {}
    void update(std::uint64_t done);
    // Ends the line, if one was drawn, as before another message.
    void finish();
    // The same at the end of the work, showing it whole.
    void complete();

  private:
    const char* label_;
    bool enabled_;
    std::uint64_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace rectool
