/*
 * Decodes a PNG into RGB pixels: the chunks are walked once to take the size and gather the
 * compressed data, zlib inflates it, the row filters are undone, and the pixels are picked out.
 * The filters must be undone over the raw bytes first, because a row can depend on the one above
 * it. Input that is refused ends in a std::runtime_error.
 */
#include "rectool/support/png_image.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24 does not fit in an
// int.
std::uint32_t bigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b, as the PNG format
// requires. For a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is
// taken. The estimate can leave 0 to 255, hence int.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes each row's filter in place; rows start with their filter byte.
void unfilter(std::vector<std::uint8_t>& data, std::size_t rows, std::size_t stride,
              std::size_t bpp) {
    // Runs from top to bottom and left to right, since the neighbours used must already be
    // restored bytes.
    for (std::size_t y = 0; y < rows; ++y) {
        // The stride leaves out the filter byte, so rows lie stride + 1 bytes apart.
        std::uint8_t* row = data.data() + y * (stride + 1);
        const std::uint8_t* up = y > 0 ? row - (stride + 1) : nullptr;
        const std::uint8_t filter = row[0];
        std::uint8_t* px = row + 1;
        const std::uint8_t* above = up != nullptr ? up + 1 : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The byte of the same channel in the pixel to the left; neighbours outside the image
            // count as 0.
            const int a = i >= bpp ? px[i - bpp] : 0;
            const int b = above != nullptr ? above[i] : 0;
            const int c = (above != nullptr && i >= bpp) ? above[i - bpp] : 0;
            int add = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    add = a;
                    break;
                case 2:
                    add = b;
                    break;
                case 3:
                    // The sum is an int and does not wrap before it is halved: 200 and 100 give
                    // 150.
                    add = (a + b) / 2;
                    break;
                case 4:
                    add = paeth(a, b, c);
                    break;
                default:
                    throw std::runtime_error("PNG: unknown filter");
            }
            // The result is taken modulo 256, as the format defines: 250 + 10 gives 4.
            px[i] = static_cast<std::uint8_t>(px[i] + add);
        }
    }
}

}  // namespace

PngImage readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        throw std::runtime_error(path + ": not a PNG file");
    }
    PngImage image;
    std::size_t channels = 0;
    std::vector<std::uint8_t> compressed;
    // A chunk has 12 bytes besides its body: 4 each for length, type and CRC.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (at + 12 + length > file.size()) {
            throw std::runtime_error(path + ": PNG cut short");
        }
        const std::uint8_t* body = &file[at + 8];
        if (type == "IHDR") {
            image.width = static_cast<std::int32_t>(bigEndian(body));
            image.height = static_cast<std::int32_t>(bigEndian(body + 4));
            const std::uint8_t depth = body[8];
            const std::uint8_t colour = body[9];
            // Colour types 0, 2, 6 and 4 have 1, 3, 4 and 2 channels. Others, the palette type 3
            // among them, become 0 and are refused below.
            channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 6 ? 4 : colour == 4 ? 2 : 0;
            if (depth != 8 || channels == 0 || body[12] != 0) {
                throw std::runtime_error(path + ": a PNG of a kind this reader does not read");
            }
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at any byte, so the bodies are
            // joined before inflating.
            compressed.insert(compressed.end(), body, body + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    const auto width = static_cast<std::size_t>(image.width);
    const auto height = static_cast<std::size_t>(image.height);
    const std::size_t stride = width * channels;
    // Each row has its filter byte in front: 10 rows of 100 RGB pixels take 10 * 301 = 3010 bytes.
    std::vector<std::uint8_t> raw(height * (stride + 1));
    uLongf size = static_cast<uLongf>(raw.size());
    // uncompress sets size to the number of bytes it wrote, so data that inflates to less than the
    // whole image is refused too.
    if (uncompress(raw.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())) !=
            Z_OK ||
        size != raw.size()) {
        throw std::runtime_error(path + ": PNG data cannot be inflated");
    }
    unfilter(raw, height, stride, channels);
    image.pixels.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = raw.data() + y * (stride + 1) + 1;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * channels;
            // Grey is repeated in all three channels, and an alpha channel is dropped without
            // blending.
            image.pixels[y * width + x] = channels < 3
                                              ? std::array<std::uint8_t, 3>{p[0], p[0], p[0]}
                                              : std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
        }
    }
    return image;
}
