#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The whole-run harness's input: up to 16 command-line arguments, each ended
// by a zero byte, the list ended by an empty one; then the recording.
//
// The recording part gives the file header's 36 bytes of fields, then what
// follows the header. The block table between them is laid as zeros: the
// converter never reads it, and 32000 bytes of it would only dilute the
// mutations. A recording part shorter than 36 bytes is the whole file, a
// header cut short.
//
// Every '/' in an argument becomes '_', so that any file an argument names
// lies in the run's own directory.
struct RunInput {
    std::vector<std::string> args;
    std::vector<std::uint8_t> recording;  // the file as the converter sees it
};

inline constexpr std::size_t kMostArgs = 16;

RunInput splitRunInput(const std::uint8_t* data, std::size_t size);

// The input that gives these arguments and this recording file.
std::vector<std::uint8_t> joinRunInput(const std::vector<std::string>& args,
                                       std::span<const std::uint8_t> recording);
