// rectool/output: outputs, the same-file guard, progress, messages. Uses no other part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rectool/output/sink.h"

// An output file or standard output, written in large pieces: short ones
// gathered, long ones from where they are. The first failed write is kept
// and nothing more is written after it. With
// writeBehind() a thread of the output's own writes each gathered piece
// while the next is gathered; a failure then shows from the next flush on.

namespace rectool {

// The most an output holds of what it writes: what it gathers, and the
// piece its thread writes behind.
inline constexpr std::size_t kOutputMemory = std::size_t{2} << 20;

class Output final : public Sink {
  public:
    Output();
    explicit Output(int fd, bool owned = false);
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    // Creates or empties the file at path ("-": standard output); errno-style
    // failure in error().
    [[nodiscard]] static Output create(const std::string& path);
    // Opens the file at path to write after what it holds.
    [[nodiscard]] static Output appendTo(const std::string& path);

    void write(std::string_view bytes) override;
    // From now on, what is gathered is written behind, on a thread of its own.
    void writeBehind();
    // Writes what is gathered (behind: hands it to the thread).
    void flush();
    // Writes what is gathered and waits until everything is written.
    void settle();
    // Flushes and closes; false when any write or the close failed.
    [[nodiscard]] bool close();
    // Ends an output that could not be completed, closed or not: a regular
    // file that create() opened is removed, unless its name now leads to
    // another file. True when it was removed; standard output and other
    // files are left as written.
    [[nodiscard]] bool discard();

    [[nodiscard]] bool ok() const { return error_ == 0; }
    [[nodiscard]] int error() const { return error_; }
    [[nodiscard]] bool pipeClosed() const;
    [[nodiscard]] int descriptor() const { return fd_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }

    struct Behind;

  private:
    void writeOut(const char* data, std::size_t length);
    // Both, in order, in as few calls as the system takes.
    void writeOut(std::string_view first, std::string_view second);
    void waitBehind();

    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    // Of a regular file that create() opened: its name, device and inode.
    std::string path_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> createdFile_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::unique_ptr<Behind> behind_;
};

}  // namespace rectool
