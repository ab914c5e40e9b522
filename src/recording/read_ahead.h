#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace rec2txt::detail {

// Brings a recording into the page cache ahead of a walk over its blocks.
// A walk reads a little of every block (its info block and flags), which
// the kernel's readahead takes for random reads, so a cold file would be
// read at the speed of seeks. Each piece ahead that is not in the page
// cache yet is read front to back through a descriptor of its own, which
// the kernel sees reading sequentially. Everything here is a hint: a
// failure only loses it.
class ReadAhead {
  public:
    explicit ReadAhead(int fd) : fd_(fd) {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();

    // Makes sure the file is in the page cache up to some way past position.
    void reach(std::uint64_t position);

  private:
    [[nodiscard]] bool bringIntoCache(std::uint64_t offset);
    [[nodiscard]] std::optional<bool> pageCached(std::uint64_t offset);
    [[nodiscard]] bool openSequential();

    int fd_;                     // the recording's
    int sequentialFd_ = -1;      // the same file, opened again
    std::uint64_t reached_ = 0;  // of the file, in the page cache already
    bool done_ = false;          // the end of the file, or no way to read ahead
    std::unique_ptr<std::uint8_t[]> buffer_;
    void* map_ = nullptr;  // the whole file, never touched
    std::size_t mapBytes_ = 0;
    bool mapFailed_ = false;
};

}  // namespace rec2txt::detail
