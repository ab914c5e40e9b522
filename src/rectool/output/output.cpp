/*
 * Gathers written bytes in buffer_ and sends them out directly or, after writeBehind(), through
 * the thread in Behind. There flush() waits for the piece in hand, takes over its failure and byte
 * count, swaps the gathered buffer for the emptied one and sets busy; the thread clears busy when
 * it is done. The mutex guards busy, ending, error and written, while piece belongs to the thread
 * as long as busy is set.
 */
#include "rectool/output/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace rectool {

namespace {

// 1 MiB, half of the allowance, since writing behind takes two such buffers: the one being
// gathered and the piece being written.
constexpr std::size_t kBufferSize = kOutputMemory / 2;
// A piece this long goes out from where it is, with what is gathered
// before it, in one writev: copying it would buy nothing.
constexpr std::size_t kDirectSize = 1 << 16;

// All of the bytes, or the errno of the first failure.
int writeAll(int fd, const char* data, std::size_t length, std::uint64_t& written) {
    while (length > 0) {
        const ssize_t done = ::write(fd, data, length);
        if (done < 0) {
            if (errno != EINTR) {
                return errno;
            }
            continue;
        }
        data += done;
        length -= static_cast<std::size_t>(done);
        written += static_cast<std::uint64_t>(done);
    }
    return 0;
}

}  // namespace

// The thread that writes behind, and the piece it writes.
struct Output::Behind {
    explicit Behind(int descriptor) : fd(descriptor), thread([this] { run(); }) {}
    ~Behind() {
        {
            // Set under the lock, or the thread could miss the change between its test and its
            // sleep, and join() would wait for ever.
            const std::lock_guard lock(mutex);
            ending = true;
        }
        changed.notify_all();
        thread.join();
    }
    Behind(const Behind&) = delete;
    Behind& operator=(const Behind&) = delete;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return busy || ending; });
            // busy is looked at before ending, so a piece handed over before the end is still
            // written.
            if (!busy) {
                return;
            }
            // The write runs without the lock; piece stays untouched meanwhile, as flush() waits
            // for busy to be false before it swaps.
            lock.unlock();
            std::uint64_t done = 0;
            const int failure = writeAll(fd, piece.data(), piece.size(), done);
            lock.lock();
            error = error != 0 ? error : failure;
            written += done;
            busy = false;
            changed.notify_all();
        }
    }

    int fd;
    std::mutex mutex;
    std::condition_variable changed;
    std::string piece;  // being written while busy
    bool busy = false;
    bool ending = false;
    int error = 0;
    std::uint64_t written = 0;
    std::thread thread;  // last: it starts once the rest is there
};

Output::Output() = default;

Output::Output(int fd, bool owned) : fd_(fd), owned_(owned) {}

// Behind moves by pointer, so its mutex and the this that its thread captured stay where they are.
// createdFile_ is emptied in the source, so that one object alone can remove the file.
Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      error_(other.error_),
      path_(std::move(other.path_)),
      createdFile_(std::exchange(other.createdFile_, std::nullopt)),
      buffer_(std::move(other.buffer_)),
      written_(other.written_),
      behind_(std::move(other.behind_)) {}

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        if (owned_ && fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        error_ = other.error_;
        path_ = std::move(other.path_);
        createdFile_ = std::exchange(other.createdFile_, std::nullopt);
        behind_.reset();
        buffer_ = std::move(other.buffer_);
        written_ = other.written_;
        behind_ = std::move(other.behind_);
    }
    return *this;
}

Output::~Output() {
    // The reset joins the thread, which may still be writing to the descriptor. Bytes left in
    // buffer_ are not written; that takes close() or flush().
    behind_.reset();
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

Output Output::create(const std::string& path) {
    if (path == "-") {
        return Output(STDOUT_FILENO);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    Output output(fd, true);
    struct stat opened {};
    if (fd < 0) {
        output.error_ = errno;
    } else if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // Only a regular file gets a name and identity here, so discard() leaves devices, pipes
        // and standard output in place.
        output.path_ = path;
        output.createdFile_.emplace(opened.st_dev, opened.st_ino);
    }
    return output;
}

// Not createdFile_: what it held before is no output of this run to remove.
Output Output::appendTo(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    Output output(fd, true);
    if (fd < 0) {
        output.error_ = errno;
    }
    return output;
}

bool Output::discard() {
    behind_.reset();
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!createdFile_) {
        return false;
    }
    // Taken out at once, so a second call returns false. lstat does not follow links, so a
    // symbolic link at path_ is not removed, nor is the file it leads to.
    const auto [device, inode] = *std::exchange(createdFile_, std::nullopt);
    struct stat named {};
    return ::lstat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == device && named.st_ino == inode && ::unlink(path_.c_str()) == 0;
}

void Output::writeOut(const char* data, std::size_t length) {
    if (error_ == 0) {
        error_ = writeAll(fd_, data, length, written_);
    }
}

void Output::writeOut(std::string_view first, std::string_view second) {
    std::array<iovec, 2> pieces{iovec{const_cast<char*>(first.data()), first.size()},
                                iovec{const_cast<char*>(second.data()), second.size()}};
    std::size_t at = pieces[0].iov_len == 0 ? std::size_t{1} : std::size_t{0};
    while (at < pieces.size() && error_ == 0) {
        const ssize_t done =
            ::writev(fd_, pieces.data() + at, static_cast<int>(pieces.size() - at));
        if (done < 0) {
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        written_ += static_cast<std::uint64_t>(done);
        // With pieces of 100 and 70000 bytes and 150 written, the first is used up and the second
        // goes on 50 bytes in, with 69950 left for the next call.
        for (auto left = static_cast<std::size_t>(done); at < pieces.size() && left > 0;) {
            const std::size_t taken = std::min(left, pieces[at].iov_len);
            pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + taken;
            pieces[at].iov_len -= taken;
            left -= taken;
            at += pieces[at].iov_len == 0 ? std::size_t{1} : std::size_t{0};
        }
    }
}

void Output::write(std::string_view bytes) {
    if (error_ != 0) {
        return;
    }
    // Behind, the caller's bytes must be copied: the thread writes later.
    if (bytes.size() >= kDirectSize && !behind_) {
        writeOut(buffer_, bytes);
        buffer_.clear();
        return;
    }
    // Also reserves anew after the first swap with the thread, whose piece starts as an empty
    // string.
    if (buffer_.capacity() < kBufferSize) {
        buffer_.reserve(kBufferSize);
    }
    if (buffer_.size() + bytes.size() > kBufferSize) {
        flush();
    }
    buffer_.append(bytes);
}

void Output::writeBehind() {
    if (!behind_ && fd_ >= 0) {
        flush();
        // Without a thread of its own the output writes as it goes: the
        // same bytes, only later.
        try {
            behind_ = std::make_unique<Behind>(fd_);
        } catch (const std::system_error&) {
            behind_.reset();
        } catch (const std::bad_alloc&) {
            behind_.reset();
        }
    }
}

// Until the thread has written what it was given; takes its failure.
void Output::waitBehind() {
    // Needs behind_ to be set. The count is reset as it is taken, so that no piece is counted
    // twice.
    std::unique_lock lock(behind_->mutex);
    behind_->changed.wait(lock, [&] { return !behind_->busy; });
    error_ = error_ != 0 ? error_ : behind_->error;
    written_ += std::exchange(behind_->written, 0);
}

void Output::flush() {
    if (!behind_) {
        writeOut(buffer_.data(), buffer_.size());
        buffer_.clear();
        return;
    }
    // There is room for one piece, so a caller faster than the thread waits here.
    waitBehind();
    if (error_ != 0 || buffer_.empty()) {
        buffer_.clear();
        return;
    }
    {
        const std::lock_guard lock(behind_->mutex);
        // The old piece is cleared first, so that buffer_ comes back empty from the swap.
        behind_->piece.clear();
        std::swap(buffer_, behind_->piece);
        behind_->busy = true;
    }
    behind_->changed.notify_all();
}

void Output::settle() {
    flush();
    // flush() only handed the last piece over; its failure shows after this wait.
    if (behind_) {
        waitBehind();
    }
}

bool Output::close() {
    // Comes before the reset, which would lose the thread's error and count.
    settle();
    behind_.reset();
    if (owned_ && fd_ >= 0) {
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
    }
    return error_ == 0;
}

bool Output::pipeClosed() const {
    // EPIPE arrives here only where SIGPIPE does not end the process first.
    return error_ == EPIPE;
}

}  // namespace rectool
