#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rectool/sink.h"

// An output file or standard output, written in large pieces: short ones
// gathered, long ones from where they are. The first failed write is kept
// and nothing more is written after it.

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
    // Both, in order, in as few calls as the system takes.
    void writeOut(std::string_view first, std::string_view second);

    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    std::string buffer_;
    std::uint64_t written_ = 0;
};

}  // namespace rectool
