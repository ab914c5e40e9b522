/*
 * Loads a whole SAC file into memory and decodes it into a File. The version word settles the byte
 * order first, since every later number is read in that order. The header arrays come next, and
 * NPTS from them must account for the file's exact length before a sample is decoded.
 */
#include "rectool/support/sac_reader.h"

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>

#include "rectool/support/field_traces.h"

namespace sac {

namespace {

// The header is 70 floats and 40 integers of 4 bytes each, 440 in all, then 192 bytes of text:
// 632.
constexpr std::size_t kHeaderBytes = 632;
constexpr std::size_t kTextStart = 440;

// Bytes 06 00 00 00 give 6 in little-endian order and 0x06000000 in big-endian. Going through
// uint8_t keeps a negative char from spreading its sign bits over the word.
std::uint32_t wordAt(const std::vector<char>& bytes, std::size_t at, bool littleEndian) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + k]);
        word |= std::uint32_t{byte} << (littleEndian ? 8 * k : 8 * (3 - k));
    }
    return word;
}

std::int32_t intAt(const std::vector<char>& bytes, std::size_t word, bool littleEndian) {
    return static_cast<std::int32_t>(wordAt(bytes, 4 * word, littleEndian));
}

}  // namespace

std::string File::field(Text at) const {
    const std::size_t length = at == KEVNM ? 16 : 8;
    std::string value(text.data() + at, length);
    // For a field of blanks only the search gives npos, and npos + 1 wraps to 0, so the whole
    // value is erased.
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

std::int64_t File::startMs() const {
    return field::instantOf(ints[NZYEAR], ints[NZJDAY], ints[NZHOUR], ints[NZMIN], ints[NZSEC],
                            ints[NZMSEC]) +
           std::llround(double{floats[B]} * 1000.0);
}

std::optional<File> read(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + ": cannot be opened";
        return std::nullopt;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() < kHeaderBytes) {
        why = path + ": no SAC header";
        return std::nullopt;
    }
    File file;
    file.littleEndian = intAt(bytes, 70 + NVHDR, true) == 6;
    if (!file.littleEndian && intAt(bytes, 70 + NVHDR, false) != 6) {
        why = path + ": NVHDR is not 6 in either byte order";
        return std::nullopt;
    }
    for (std::size_t k = 0; k < file.floats.size(); ++k) {
        file.floats[k] = std::bit_cast<float>(wordAt(bytes, 4 * k, file.littleEndian));
    }
    for (std::size_t k = 0; k < file.ints.size(); ++k) {
        file.ints[k] = intAt(bytes, 70 + k, file.littleEndian);
    }
    std::copy(bytes.begin() + kTextStart, bytes.begin() + kHeaderBytes, file.text.begin());
    const std::int32_t npts = file.ints[NPTS];
    // The sign is tested first because a negative count would turn into a huge size_t.
    if (npts < 0 || bytes.size() != kHeaderBytes + 4 * static_cast<std::size_t>(npts)) {
        why =
            path + ": " + std::to_string(bytes.size()) + " bytes for NPTS " + std::to_string(npts);
        return std::nullopt;
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(npts); ++k) {
        file.samples.push_back(
            std::bit_cast<float>(wordAt(bytes, kHeaderBytes + 4 * k, file.littleEndian)));
    }
    return file;
}

}  // namespace sac
