#include "read_ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>

namespace rec2txt::detail {

namespace {

// How far ahead of the walk, and in what pieces.
constexpr std::uint64_t kAheadBytes = 16U << 20;
constexpr std::size_t kPieceBytes = 256U << 10;

// Whether the page at offset is in the page cache. Mapping it without
// touching it reads nothing; where it cannot be told, it is taken as there.
bool pageCached(int fd, std::uint64_t offset) {
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, pageSize, PROT_READ, MAP_SHARED, fd,
                     static_cast<off_t>(offset - offset % pageSize));
    if (map == MAP_FAILED) {
        return true;
    }
    unsigned char resident = 0;
    const int told = mincore(map, pageSize, &resident);
    munmap(map, pageSize);
    return told != 0 || (resident & 1) != 0;
}

}  // namespace

ReadAhead::~ReadAhead() {
    if (sequentialFd_ >= 0) {
        close(sequentialFd_);
    }
}

void ReadAhead::reach(std::uint64_t position) {
    reached_ = std::max(reached_, position);
    while (!done_ && reached_ < position + kAheadBytes) {
        done_ = !bringIntoCache(reached_);
        reached_ += kPieceBytes;
    }
}

// Reads the piece at offset, from the first piece whose first page is not
// cached on: once reading has begun, every piece is read, so that the
// kernel keeps reading ahead of the pieces too. False at the end of the
// file or when it cannot be read.
bool ReadAhead::bringIntoCache(std::uint64_t offset) {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || offset >= static_cast<std::uint64_t>(info.st_size)) {
        return false;
    }
    if (sequentialFd_ < 0 && pageCached(fd_, offset)) {
        return true;
    }
    if (!openSequential()) {
        return false;
    }
    return pread(sequentialFd_, buffer_.get(), kPieceBytes, static_cast<off_t>(offset)) > 0;
}

bool ReadAhead::openSequential() {
    if (sequentialFd_ >= 0) {
        return true;
    }
    buffer_.reset(new (std::nothrow) std::uint8_t[kPieceBytes]);
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    sequentialFd_ = buffer_ ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (sequentialFd_ >= 0) {
        (void)posix_fadvise(sequentialFd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return sequentialFd_ >= 0;
}

}  // namespace rec2txt::detail
