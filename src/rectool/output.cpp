#include "rectool/output.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace rectool {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

Output::Output(Output&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      error_(other.error_),
      buffer_(std::move(other.buffer_)),
      pending_(std::move(other.pending_)),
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
        pending_ = std::move(other.pending_);
        written_ = other.written_;
    }
    return *this;
}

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

void Output::write(std::string_view bytes) {
    if (error_ != 0) {
        return;
    }
    if (buffer_.capacity() < kBufferSize) {
        buffer_.reserve(kBufferSize);
    }
    if (buffer_.size() + bytes.size() > kBufferSize) {
        flush();
        if (bytes.size() >= kBufferSize) {
            writeOut(bytes.data(), bytes.size());
            return;
        }
    }
    buffer_.append(bytes);
}

void Output::writePieces(std::span<const iovec> pieces) {
    if (error_ != 0) {
        return;
    }
    flush();
    pending_.assign(pieces.begin(), pieces.end());
    std::size_t first = 0;
    while (error_ == 0) {
        while (first < pending_.size() && pending_[first].iov_len == 0) {
            ++first;
        }
        if (first == pending_.size()) {
            break;
        }
        const auto count =
            static_cast<int>(std::min<std::size_t>(pending_.size() - first, IOV_MAX));
        const ssize_t done = ::writev(fd_, pending_.data() + first, count);
        if (done < 0) {
            if (errno != EINTR) {
                error_ = errno;
            }
            continue;
        }
        written_ += static_cast<std::uint64_t>(done);
        // What a short write left of its pieces.
        for (auto left = static_cast<std::size_t>(done); left > 0; ++first) {
            iovec& piece = pending_[first];
            if (left < piece.iov_len) {
                piece.iov_base = static_cast<char*>(piece.iov_base) + left;
                piece.iov_len -= left;
                break;
            }
            left -= piece.iov_len;
        }
    }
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
