/*
 * Bytes given to write() are gathered in a buffer and reach the descriptor when the buffer would
 * overflow, when a long piece comes, or on flush() and close(). Both forms of writeOut() repeat
 * the system call until everything is taken or error_ is set. Once error_ is non-zero, later bytes
 * are dropped, so a caller can write on and ask once at close().
 */
#include "rectool/output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace rectool {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// A piece this long goes out from where it is, with what is gathered
// before it, in one writev: copying it would buy nothing.
constexpr std::size_t kDirectSize = 1 << 16;

}  // namespace

// The source is left with descriptor -1 and not owning, so that one object alone closes the
// descriptor.
Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      error_(other.error_),
      buffer_(std::move(other.buffer_)),
      written_(other.written_) {}

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        if (owned_ && fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        owned_ = std::exchange(other.owned_, false);
        error_ = other.error_;
        buffer_ = std::move(other.buffer_);
        written_ = other.written_;
    }
    return *this;
}

// Gathered bytes are not written here; close() or flush() must come first.
Output::~Output() {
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
    if (fd < 0) {
        output.error_ = errno;
    }
    return output;
}

void Output::writeOut(const char* data, std::size_t length) {
    while (length > 0 && error_ == 0) {
        const ssize_t done = ::write(fd_, data, length);
        if (done < 0) {
            // An interrupted call has written nothing and is tried again.
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        data += done;
        length -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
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
        // Steps over what a short write took: with pieces of 10 and 65536 bytes and 4 written, at
        // stays 0 with 6 bytes left; with 30 written, at becomes 1 and the second piece goes on 20
        // bytes in.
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
    if (bytes.size() >= kDirectSize) {
        writeOut(buffer_, bytes);
        buffer_.clear();
        return;
    }
    if (buffer_.capacity() < kBufferSize) {
        buffer_.reserve(kBufferSize);
    }
    // A buffer filled exactly to kBufferSize stays until the next byte. The bytes are shorter than
    // kDirectSize here, so they fit once the buffer is empty.
    if (buffer_.size() + bytes.size() > kBufferSize) {
        flush();
    }
    buffer_.append(bytes);
}

void Output::flush() {
    writeOut(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool Output::close() {
    flush();
    if (owned_ && fd_ >= 0) {
        if (::close(fd_) != 0 && error_ == 0) {
            error_ = errno;
        }
        fd_ = -1;
    }
    return error_ == 0;
}

bool Output::pipeClosed() const {
    return error_ == EPIPE;
}

}  // namespace rectool
