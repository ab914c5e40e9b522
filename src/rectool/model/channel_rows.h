#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rectool {

// A part's samples of the channels a page draws, each channel's rows one
// after another, so that the work on each reads them in a row.
struct ChannelRows {
    const std::int16_t* data = nullptr;  // [index * rows + row]
    std::size_t channels = 0;            // as many as the page draws
    std::int32_t rows = 0;

    [[nodiscard]] std::span<const std::int16_t> of(std::size_t index) const {
        const auto n = static_cast<std::size_t>(rows);
        return {data + index * n, n};
    }
};

}  // namespace rectool
