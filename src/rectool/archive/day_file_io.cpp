/*
 * Locks, reads and replaces one day file on disk through POSIX calls. A caller takes a
 * DayFileLock, clears leftovers, reads the bytes and hands the new ones to replaceDayFile, all
 * under that lock. The new bytes go to a temporary file in the same folder, which is flushed and
 * renamed over the day file, so readers see the old content or the new. Errors travel as errno
 * values, saved before another call can overwrite them.
 */
#include "rectool/archive/day_file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "rectool/output/folders.h"
#include "rectool/output/messages.h"

namespace rectool {

namespace {

int closeKeepingErrno(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return saved;
}

// At the file's offset `at`, which goes on past the bytes.
int writeAll(int fd, std::span<const std::uint8_t> bytes, off_t& at) {
    // pwrite may take only a part: if 600 of 1000 bytes go at offset 0, the next turn writes 400
    // at 600. The offset then carries on into the next piece.
    while (!bytes.empty()) {
        const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
        at += done;
    }
    return 0;
}

// The temporary file's name: the process and a count of its own make it one
// that no live run uses.
std::string besideName(const std::string& path) {
    static std::atomic<std::uint64_t> count{0};
    return joined(folderOf(path), "/.", nameOf(path), ".partial-", std::to_string(::getpid()), "-",
                  std::to_string(++count));
}

int syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int failed = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder: the rename stands all the same.
    return failed == EINVAL ? 0 : failed;
}

}  // namespace

DayFileLock::DayFileLock(DayFileLock&& other) noexcept : fd_(other.fd_) {
    // Closing the descriptor releases the lock, so only one object may hold it.
    other.fd_ = -1;
}

DayFileLock& DayFileLock::operator=(DayFileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The lock file itself stays: if it were removed, a run waiting on the old file and one making a
// new file could both come to hold a lock.
DayFileLock::~DayFileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int DayFileLock::lock(const std::string& path) {
    const std::string lockPath = joined(folderOf(path), "/.", nameOf(path), ".lock");
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return closeKeepingErrno(fd);
        }
    }
    // The old lock goes only once the new one is held. Locking the same path again through one
    // object would wait on itself, as flock ties a lock to each separate open.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    return 0;
}

int removeLeftovers(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string prefix = joined(".", nameOf(path), ".partial-");
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return errno;
    }
    // readdir returns null at the end and on failure alike; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) {
            const std::string leftover = joined(folder, "/", name);
            if (::unlink(leftover.c_str()) != 0 && errno != ENOENT) {
                return errno;
            }
        }
        errno = 0;
    }
    return errno;
}

int readDayFile(const std::string& path, std::vector<std::uint8_t>& bytes, bool& exists) {
    bytes.clear();
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    exists = true;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return closeKeepingErrno(fd);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // The size is an upper bound: if the file ends earlier, a read of 0 stops the loop and the
    // bytes are cut to what came.
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return closeKeepingErrno(fd);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    ::close(fd);
    return 0;
}

int replaceDayFile(const std::string& path, std::span<const std::span<const std::uint8_t>> pieces) {
    const std::string beside = besideName(path);
    const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    struct stat old {};
    int failed = 0;
    // fchmod is not subject to the umask: a day file of mode 0640 stays 0640, though the new file
    // may have opened as 0644.
    if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        failed = errno;
    }
    off_t at = 0;
    for (std::size_t p = 0; p < pieces.size() && failed == 0; ++p) {
        failed = writeAll(fd, pieces[p], at);
    }
    // Flushed before the rename, or a crash could leave the name on a file whose data never
    // reached the disk.
    if (failed == 0 && ::fsync(fd) != 0) {
        failed = errno;
    }
    if (::close(fd) != 0 && failed == 0) {
        failed = errno;
    }
    if (failed == 0 && ::rename(beside.c_str(), path.c_str()) != 0) {
        failed = errno;
    }
    if (failed != 0) {
        ::unlink(beside.c_str());
        return failed;
    }
    return syncFolder(folderOf(path));
}

}  // namespace rectool
