/*
 * Turns fuzzer bytes into arguments and a recording file, and builds such bytes from the two. Both
 * directions must agree on when the argument list ends and on which header bytes are left out.
 */
#include "support/run_input.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::size_t kHeaderSize = 32036;
constexpr std::size_t kHeaderFieldBytes = 36;

}  // namespace

RunInput splitRunInput(const std::uint8_t* data, std::size_t size) {
    RunInput input;
    std::size_t at = 0;
    while (at < size && input.args.size() < kMostArgs) {
        const std::uint8_t* end = std::find(data + at, data + size, 0);
        std::string arg(data + at, end);
        // Without a closing zero, end is data + size, and the cap keeps at from passing size.
        at = std::min(size, static_cast<std::size_t>(end - data) + 1);
        if (arg.empty()) {
            break;
        }
        std::replace(arg.begin(), arg.end(), '/', '_');
        input.args.push_back(std::move(arg));
    }
    const std::uint8_t* part = data + at;
    const std::size_t partSize = size - at;
    input.recording.assign(part, part + std::min(partSize, kHeaderFieldBytes));
    // From 36 bytes on, the header is padded to full size: 40 bytes give a recording of 32040.
    if (partSize >= kHeaderFieldBytes) {
        input.recording.resize(kHeaderSize, 0);
        input.recording.insert(input.recording.end(), part + kHeaderFieldBytes, part + partSize);
    }
    return input;
}

std::vector<std::uint8_t> joinRunInput(const std::vector<std::string>& args,
                                       std::span<const std::uint8_t> recording) {
    if (args.size() > kMostArgs) {
        throw std::invalid_argument("too many arguments");
    }
    std::vector<std::uint8_t> input;
    for (const std::string& arg : args) {
        if (arg.empty() || arg.find('\0') != std::string::npos) {
            throw std::invalid_argument("an argument must be a non-empty text");
        }
        input.insert(input.end(), arg.begin(), arg.end());
        input.push_back(0);
    }
    // After 16 arguments the splitter stops without looking for an empty one, so a zero here would
    // become the recording's first byte.
    if (args.size() < kMostArgs) {
        input.push_back(0);
    }
    if (recording.size() < kHeaderSize) {
        // No input yields a recording of 36 to 32035 bytes, since splitting pads it to a whole
        // header.
        if (recording.size() >= kHeaderFieldBytes) {
            throw std::invalid_argument("a cut header must be shorter than its fields");
        }
        input.insert(input.end(), recording.begin(), recording.end());
        return input;
    }
    const std::uint8_t* bytes = recording.data();
    input.insert(input.end(), bytes, bytes + kHeaderFieldBytes);
    // The bytes skipped before this come back as zeros, whatever they held.
    input.insert(input.end(), bytes + kHeaderSize, bytes + recording.size());
    return input;
}
