#include "support/sample_text_check.h"

#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kDescriptor = "(1f10.0)";
constexpr std::string_view kLineEnd = "\r\n";

// Reads one sample line from the front of text; false when there is none.
bool takeSampleLine(std::string_view& text) {
    std::int16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    const auto digits = static_cast<std::size_t>(end - text.data());
    if (error != std::errc{} || text.substr(digits, 2) != kLineEnd) {
        return false;
    }
    text.remove_prefix(digits + 2);
    return true;
}

}  // namespace

bool countMatchesSampleLines(const std::vector<std::uint8_t>& file) {
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // Sample lines hold no '(' and the heading comes first, so the last
    // descriptor is the header line's.
    const std::size_t descriptor = text.rfind(kDescriptor);
    if (descriptor == std::string_view::npos) {
        return false;
    }
    const std::size_t previousEnd = text.rfind(kLineEnd, descriptor);
    const std::size_t lineStart = previousEnd == std::string_view::npos ? 0 : previousEnd + 2;
    std::uint64_t count = 0;
    const auto parsed = std::from_chars(text.data() + lineStart, text.data() + descriptor, count);
    const std::size_t lineEnd = text.find(kLineEnd, descriptor);
    if (parsed.ec != std::errc{} || lineEnd == std::string_view::npos) {
        return false;
    }
    std::string_view samples = text.substr(lineEnd + 2);
    std::uint64_t lines = 0;
    while (!samples.empty()) {
        if (!takeSampleLine(samples)) {
            return false;
        }
        ++lines;
    }
    return lines == count;
}
