#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// The texts that one block gives to several outputs, made on a worker in
// one buffer: the length of each, then the texts one after the other.

namespace rectool {

using GroupTextLength = std::uint64_t;

// The room the texts of groups outputs take, each of at most textBytes.
[[nodiscard]] constexpr std::size_t groupTextsCapacity(std::size_t groups, std::size_t textBytes) {
    return groups * (sizeof(GroupTextLength) + textBytes);
}

class GroupTextsWriter {
  public:
    GroupTextsWriter(std::span<char> out, std::size_t groups)
        : begin_(out.data()), at_(begin_ + groups * sizeof(GroupTextLength)) {}

    // Where the next group's text goes.
    [[nodiscard]] char* cursor() const { return at_; }
    // Ends group g's text at end.
    void close(std::size_t g, char* end) {
        const auto length = static_cast<GroupTextLength>(end - at_);
        std::memcpy(begin_ + g * sizeof length, &length, sizeof length);
        at_ = end;
    }
    [[nodiscard]] std::size_t size() const { return static_cast<std::size_t>(at_ - begin_); }

  private:
    char* begin_;
    char* at_;
};

// Calls each(g, text) for the groups in order, while it returns true;
// nothing for an empty buffer. Returns false when each did.
template <typename Each>
bool forEachGroupText(std::span<const char> made, std::size_t groups, Each each) {
    if (made.empty()) {
        return true;
    }
    std::size_t at = groups * sizeof(GroupTextLength);
    for (std::size_t g = 0; g < groups; ++g) {
        GroupTextLength length = 0;
        std::memcpy(&length, made.data() + g * sizeof length, sizeof length);
        if (!each(g, std::string_view(made.data() + at, length))) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace rectool
