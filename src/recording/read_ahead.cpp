#include "read_ahead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

namespace rec2txt::detail {

namespace {

// How far ahead of the walk, and in what pieces.
constexpr std::uint64_t kAheadBytes = 16U << 20;
constexpr std::size_t kPieceBytes = 256U << 10;

}  // namespace

ReadAhead::~ReadAhead() {
    if (sequentialFd_ >= 0) {
        close(sequentialFd_);
    }
    if (map_ != nullptr) {
        munmap(map_, mapBytes_);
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
    if (sequentialFd_ < 0) {
        const std::optional<bool> cached = pageCached(offset);
        if (!cached) {
            return false;
        }
        if (*cached) {
            return true;
        }
        if (!openSequential()) {
            return false;
        }
    }
    return pread(sequentialFd_, buffer_.get(), kPieceBytes, static_cast<off_t>(offset)) > 0;
}

// Whether the page at offset is in the page cache; nothing past the end of
// the file as it was at the first call, or where it cannot be told. The
// file is mapped once and never touched through the mapping, which reads
// nothing and keeps nothing resident.
std::optional<bool> ReadAhead::pageCached(std::uint64_t offset) {
    if (map_ == nullptr && !mapFailed_) {
        struct stat info {};
        mapFailed_ = fstat(fd_, &info) != 0 || info.st_size <= 0;
        if (!mapFailed_) {
            mapBytes_ = static_cast<std::size_t>(info.st_size);
            void* map = mmap(nullptr, mapBytes_, PROT_READ, MAP_SHARED, fd_, 0);
            mapFailed_ = map == MAP_FAILED;
            map_ = mapFailed_ ? nullptr : map;
        }
    }
    if (map_ == nullptr || offset >= mapBytes_) {
        return std::nullopt;
    }
    const auto pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    if (mincore(static_cast<char*>(map_) + (offset - offset % pageSize), 1, &resident) != 0) {
        return std::nullopt;
    }
    return (resident & 1) != 0;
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
