#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The pixels of a PNG file as a browser's screenshot writes it: 8 bits a
// channel, grey, RGB or RGBA, not interlaced. Throws on anything else.

struct PngImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // RGB, row after row

    [[nodiscard]] const std::array<std::uint8_t, 3>& at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

PngImage readPng(const std::string& path);
