#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The output-name rule of every command and format: no output is a
// recording being read, and no two outputs of one run are one file,
// however their names are spelled. "-" is standard output.

namespace rectool {

class OutputGuard {
  public:
    // The recordings the run reads, by their open descriptors.
    explicit OutputGuard(const std::vector<int>& recordings);
    // The same by their paths ("-": standard input).
    [[nodiscard]] static OutputGuard forRecordings(const std::vector<std::string>& paths);

    // Another file the run reads, which no output may be either; what it
    // is names it in the refusal ("the station file").
    void alsoReads(const std::string& path, std::string what);

    // Takes an output's name, and which output it is for the message of a
    // clash ("segment 2", "channel 3"; empty when there is one). Returns
    // the message that refuses it (the output is a recording, or the same
    // file as an output taken before), printed by the caller; nothing when
    // it may be written.
    [[nodiscard]] std::optional<std::string> take(const std::string& name,
                                                  const std::string& label = {});

  private:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
    struct Taken {
        std::string name;
        std::string label;
        std::optional<Identity> identity;
        std::string place;  // the resolved directory and the file's name, links followed
    };
    OutputGuard() = default;
    std::vector<Identity> recordings_;
    std::vector<std::pair<Identity, std::string>> others_;
    std::vector<Taken> taken_;
};

// The first of the paths ("-": standard input) that is the file standard
// output writes to, if standard output is a regular file.
[[nodiscard]] std::optional<std::string> inputThatIsStandardOutput(
    const std::vector<std::string>& paths);

// Prints "rectool: OUTPUT: the output is the recording RECORDING" and returns 1.
int refuseOutputIsRecording(const std::string& output, const std::string& recording);

}  // namespace rectool
