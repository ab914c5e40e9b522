#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A day file's bytes on disk, as runs on one archive at once may change
// them: a lock per day file (the hidden file .NAME.lock beside it, held
// with flock), and every change written beside the file, flushed to disk
// and renamed over it, so that the file is always whole: as it was, or as
// it is after. A run killed while writing leaves .NAME.partial-PID-N
// beside it, which no reader takes for data and which the next run that
// holds the lock removes. Each function returns 0 or the errno of its
// failure.

namespace rectool {

// The held lock of one day file; released when destroyed.
class DayFileLock {
  public:
    DayFileLock() = default;
    DayFileLock(DayFileLock&& other) noexcept;
    DayFileLock& operator=(DayFileLock&& other) noexcept;
    DayFileLock(const DayFileLock&) = delete;
    DayFileLock& operator=(const DayFileLock&) = delete;
    ~DayFileLock();

    // Waits for the lock of the day file at path, whose folder exists.
    [[nodiscard]] int lock(const std::string& path);

  private:
    int fd_ = -1;
};

// Removes what killed runs left beside the day file; only while its lock is held.
[[nodiscard]] int removeLeftovers(const std::string& path);

// The file's bytes; exists false (and 0) when there is none.
[[nodiscard]] int readDayFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                              bool& exists);

// Writes the bytes beside the file, flushes them and renames them over it;
// on failure the file is as it was. A new file takes the mode that the
// umask leaves of 0666, a changed one keeps its own.
// The bytes are the pieces one after another.
[[nodiscard]] int replaceDayFile(const std::string& path,
                                 std::span<const std::span<const std::uint8_t>> pieces);

}  // namespace rectool
