#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rectool/sink.h"

// An output file or standard output, written in large pieces. The first
// failed write is kept and nothing more is written after it.

namespace rectool {

class Output final : public Sink {
  public:
    Output() = default;
    explicit Output(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // Creates or empties the file at path ("-": standard output); errno-style
    // failure in error().
    [[nodiscard]] static Output create(const std::string& path);

    void write(std::string_view bytes) override;
    // The pieces one after another, after what is gathered, straight from
    // where they lie.
    void writePieces(std::span<const iovec> pieces);
    // Writes what is gathered.
    void flush();
    // Flushes and closes; false when any write or the close failed.
    [[nodiscard]] bool close();

    [[nodiscard]] bool ok() const { return error_ == 0; }
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] bool pipeClosed() const;
    [[nodiscard]] int descriptor() const { return fd_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }

  private:
    void writeOut(const char* data, std::size_t length);

    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    std::string buffer_;
    std::vector<iovec> pending_;  // of writePieces, as far as written
    std::uint64_t written_ = 0;
};

}  // namespace rectool
