#pragma once

#include "rec2txt/export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rec2txt/decode.h"
#include "rec2txt/error.h"
#include "rec2txt/header.h"
#include "rec2txt/result.h"

namespace rec2txt {

// An open recording: its descriptor and its file header. Opening reads the
// header; whether blocks can be read with it is checkHeader's to say, so
// that a damaged header can still be reported whole.
//
// A recording on a regular file (or anything else that supports pread) can
// be read at any offset, from several threads at once. One on a pipe reads
// forward only, and only from one thread.
class REC2TXT_EXPORT Recording {
  public:
    // Fails with cannotOpen, readFailed or shortHeader.
    [[nodiscard]] static Result<Recording> open(const std::string& path);

    // The same for an open descriptor, which the recording then owns and
    // closes. The header is read at offset 0, or for a pipe where it stands.
    [[nodiscard]] static Result<Recording> adopt(int fd);

    Recording(Recording&& other) noexcept;
    Recording& operator=(Recording&& other) noexcept;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    ~Recording();

    [[nodiscard]] const FileHeader& header() const { return header_; }
    [[nodiscard]] std::span<const std::uint8_t, kHeaderSize> headerBytes() const {
        return *headerBytes_;
    }
    [[nodiscard]] std::span<const std::uint8_t, kBlockTableSize> blockTable() const {
        return std::span(*headerBytes_).subspan<kHeaderSize - kBlockTableSize>();
    }
    [[nodiscard]] int descriptor() const { return fd_; }
    [[nodiscard]] bool seekable() const { return seekable_; }
    // The path the decoders take on its blocks: bestDecodePath() when it
    // was opened.
    [[nodiscard]] DecodePath decodePath() const { return decodePath_; }

    // The size of a regular file now, or nothing for other files.
    [[nodiscard]] std::optional<std::uint64_t> fileSize() const;

    // Reads into `into` from offset until it is full or the file ends;
    // `got` tells how much came. A pipe reads forward only: an offset
    // behind what was read fails with cannotReposition, one ahead is
    // reached by reading.
    [[nodiscard]] Status readAt(std::uint64_t offset, std::span<std::uint8_t> into,
                                std::size_t& got) const;

    // The same without going on: a later read at the offset reads the same
    // bytes again, on a pipe too, which keeps them until then.
    [[nodiscard]] Status peekAt(std::uint64_t offset, std::span<std::uint8_t> into,
                                std::size_t& got) const;

    // The length of the data: the size of a regular file, or what a pipe
    // holds to its end, which is read and passed over to count it.
    [[nodiscard]] Result<std::uint64_t> lengthToEnd() const;

    // Whether reading can start again at offset: always on a seekable file;
    // on a pipe only where the reading stands.
    [[nodiscard]] Status canReadFrom(std::uint64_t offset) const;

  private:
    Recording(int fd, bool seekable);
    [[nodiscard]] Status readHeader();
    [[nodiscard]] Status passOverStream(std::uint64_t offset) const;
    [[nodiscard]] Status streamTo(std::uint64_t offset, bool& reached) const;
    [[nodiscard]] Status readStream(std::span<std::uint8_t> into, std::size_t& got) const;

    int fd_ = -1;
    bool seekable_ = true;
    DecodePath decodePath_ = DecodePath::scalar;
    mutable std::uint64_t streamOffset_ = 0;  // of a pipe: what has been read so far
    mutable std::vector<std::uint8_t> kept_;  // of a pipe: peeked at streamOffset_, not yet read
    FileHeader header_{};
    // On the heap, so that a recording moves cheaply.
    std::unique_ptr<std::array<std::uint8_t, kHeaderSize>> headerBytes_;
};

}  // namespace rec2txt
