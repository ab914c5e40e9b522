/*
 * Opens a recording from a path or a descriptor, parses its header, and serves reads by offset for
 * both seekable files and pipes. Seekable input goes through pread, which leaves no position
 * behind. A pipe can only move forward, so streamOffset_ counts the bytes already handed out or
 * passed over, and kept_ holds bytes that a peek took from the pipe but no read has consumed. The
 * pipe itself therefore stands at streamOffset_ + kept_.size(), and every pipe read must empty
 * kept_ first. The const reads change this state, so the order of calls matters on a pipe.
 */
#include "rec2txt/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace rec2txt {

namespace {

// A read that the system cuts short for a signal is tried again.
ssize_t readSome(int fd, std::uint8_t* into, std::size_t length, std::uint64_t offset,
                 bool positioned) {
    for (;;) {
        const ssize_t got = positioned ? pread(fd, into, length, static_cast<off_t>(offset))
                                       : read(fd, into, length);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Loops because one read may return less than asked, as pipes often do. The end of the input is no
// failure: the status is ok and got falls short of into.size(), so callers must check got too.
Status readFully(int fd, std::uint64_t offset, std::span<std::uint8_t> into, std::size_t& got,
                 bool positioned) {
    got = 0;
    while (got < into.size()) {
        const ssize_t part =
            readSome(fd, into.data() + got, into.size() - got, offset + got, positioned);
        if (part < 0) {
            return failed(Error::readFailed, errno);
        }
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    return {};
}

}  // namespace

Recording::Recording(int fd, bool seekable)
    : fd_(fd),
      seekable_(seekable),
      headerBytes_(std::make_unique<std::array<std::uint8_t, kHeaderSize>>()) {}

// The source is left with fd_ at -1, so only one destructor closes the descriptor. streamOffset_
// and kept_ must travel together, since the kept bytes begin at that offset.
Recording::Recording(Recording&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      seekable_(other.seekable_),
      decodePath_(other.decodePath_),
      streamOffset_(other.streamOffset_),
      kept_(std::move(other.kept_)),
      header_(other.header_),
      headerBytes_(std::move(other.headerBytes_)) {}

Recording& Recording::operator=(Recording&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        seekable_ = other.seekable_;
        decodePath_ = other.decodePath_;
        streamOffset_ = other.streamOffset_;
        kept_ = std::move(other.kept_);
        header_ = other.header_;
        headerBytes_ = std::move(other.headerBytes_);
    }
    return *this;
}

Recording::~Recording() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

Result<Recording> Recording::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failed(Error::cannotOpen, errno);
    }
    return adopt(fd);
}

// Takes ownership of fd even on failure: once the local Recording holds it, an early return closes
// it. lseek fails on a pipe, which selects the forward-only path.
Result<Recording> Recording::adopt(int fd) {
    const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    Recording recording(fd, seekable);
    recording.decodePath_ = bestDecodePath();
    const Status read = recording.readHeader();
    if (!read.ok()) {
        return read;
    }
    return recording;
}

Status Recording::readHeader() {
    std::size_t got = 0;
    // On a pipe this uses up the header, so the next readable offset is kHeaderSize.
    const Status read = readAt(0, *headerBytes_, got);
    if (!read.ok()) {
        return read;
    }
    if (got < headerBytes_->size()) {
        return failed(Error::shortHeader);
    }
    header_ = parseHeader(*headerBytes_);
    return {};
}

// Nothing for a pipe or device, whose st_size does not tell the length of the data.
std::optional<std::uint64_t> Recording::fileSize() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

Status Recording::readAt(std::uint64_t offset, std::span<std::uint8_t> into,
                         std::size_t& got) const {
    if (seekable_) {
        return readFully(fd_, offset, into, got, true);
    }
    got = 0;
    bool reached = false;
    const Status there = streamTo(offset, reached);
    if (!there.ok() || !reached) {
        // A pipe that ended before offset gives an ok status with got at 0, as pread does past the
        // end of a file.
        return there;
    }
    return readStream(into, got);
}

// A pipe, brought to offset: behind it is refused, and one that ends
// before it leaves reached false.
Status Recording::streamTo(std::uint64_t offset, bool& reached) const {
    if (offset < streamOffset_) {
        return failed(Error::cannotReposition, ESPIPE);
    }
    const Status passed = passOverStream(offset);
    reached = passed.ok() && streamOffset_ >= offset;
    return passed;
}

// Reads a pipe forward: first what a peek kept, then from the pipe.
Status Recording::readStream(std::span<std::uint8_t> into, std::size_t& got) const {
    const std::size_t fromKept = std::min(into.size(), kept_.size());
    std::copy_n(kept_.begin(), fromKept, into.begin());
    kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(fromKept));
    std::size_t fresh = 0;
    const Status read =
        fromKept < into.size() ? readFully(fd_, 0, into.subspan(fromKept), fresh, false) : Status{};
    // With 10 bytes kept and 32 asked for, 10 come from kept_ and up to 22 from the pipe. What
    // arrived before a failure still counts, which keeps streamOffset_ true.
    got = fromKept + fresh;
    streamOffset_ += got;
    return read;
}

Status Recording::peekAt(std::uint64_t offset, std::span<std::uint8_t> into,
                         std::size_t& got) const {
    if (seekable_) {
        return readFully(fd_, offset, into, got, true);
    }
    got = 0;
    bool reached = false;
    const Status there = streamTo(offset, reached);
    if (!there.ok() || !reached) {
        return there;
    }
    // Reads what the kept bytes lack, then keeps it all for the next read.
    const std::size_t have = kept_.size();
    if (have < into.size()) {
        kept_.resize(into.size());
        std::size_t fresh = 0;
        const Status read = readFully(fd_, 0, std::span(kept_).subspan(have), fresh, false);
        // Trims to what really arrived: 10 kept, 32 wanted and 8 read leave 18. streamOffset_
        // stays put, so a read at the same offset gets these bytes again.
        kept_.resize(have + fresh);
        if (!read.ok()) {
            return read;
        }
    }
    got = std::min(into.size(), kept_.size());
    std::copy_n(kept_.begin(), got, into.begin());
    return {};
}

// A pipe reaches a later offset by reading what lies before it.
Result<std::uint64_t> Recording::lengthToEnd() const {
    if (seekable_) {
        return fileSize().value_or(0);
    }
    // No pipe reaches this offset, so the walk stops at the end, and earlier offsets can no longer
    // be read.
    const Status passed = passOverStream(UINT64_MAX);
    if (!passed.ok()) {
        return passed;
    }
    return streamOffset_;
}

Status Recording::passOverStream(std::uint64_t offset) const {
    if (streamOffset_ >= offset) {
        return {};
    }
    std::vector<std::uint8_t> passedOver(65536);
    while (streamOffset_ < offset) {
        const std::size_t step = std::min<std::uint64_t>(offset - streamOffset_, passedOver.size());
        std::size_t passed = 0;
        const Status skipped = readStream(std::span(passedOver).first(step), passed);
        // A short step is the end of the pipe and returns ok; streamTo tells it apart by comparing
        // offsets.
        if (!skipped.ok() || passed < step) {
            return skipped;
        }
    }
    return {};
}

// On a pipe only the very next byte qualifies, though readAt would also skip forward.
Status Recording::canReadFrom(std::uint64_t offset) const {
    if (seekable_ || offset == streamOffset_) {
        return {};
    }
    return failed(Error::cannotReposition, ESPIPE);
}

}  // namespace rec2txt
