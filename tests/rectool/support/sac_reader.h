#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The tests' own reader of binary SAC files (header version 6, either byte
// order), written from the format's word table and nothing else, so that
// it checks the writer rather than repeating it.

namespace sac {

// Word numbers of the header's floats (0 to 69).
enum Float : std::uint8_t {
    DELTA = 0,
    DEPMIN = 1,
    DEPMAX = 2,
    SCALE = 3,
    B = 5,
    E = 6,
    O = 7,
    A = 8,
    STLA = 31,
    STLO = 32,
    STEL = 33,
    STDP = 34,
    DEPMEN = 56,
    CMPAZ = 57,
    CMPINC = 58,
};
// Of its integers and logicals, counted from word 70 (0 to 39).
enum Int : std::uint8_t {
    NZYEAR = 0,
    NZJDAY = 1,
    NZHOUR = 2,
    NZMIN = 3,
    NZSEC = 4,
    NZMSEC = 5,
    NVHDR = 6,
    NPTS = 9,
    IFTYPE = 15,
    IDEP = 16,
    IZTYPE = 17,
    LEVEN = 35,
    LPSPOL = 36,
    LOVROK = 37,
    LCALDA = 38,
};
// Byte offsets of its text fields in the 192 bytes after word 109; each is
// 8 characters, KEVNM 16.
enum Text : std::uint8_t {
    KSTNM = 0,
    KEVNM = 8,
    KHOLE = 24,
    KCMPNM = 160,
    KNETWK = 168,
};

inline constexpr std::int32_t ITIME = 1;
inline constexpr std::int32_t IB = 9;
inline constexpr float kUndefinedFloat = -12345.0F;
inline constexpr std::int32_t kUndefinedInt = -12345;

struct File {
    bool littleEndian = true;
    std::array<float, 70> floats{};
    std::array<std::int32_t, 40> ints{};
    std::array<char, 192> text{};
    std::vector<float> samples;

    // A text field without its trailing blanks; "-12345" when undefined.
    [[nodiscard]] std::string field(Text at) const;
    // The instant of the reference time plus B, in ms since 1970.
    [[nodiscard]] std::int64_t startMs() const;
};

// The file at path; nothing, with why, for one that is not a binary SAC
// file of header version 6 or whose length is not that of its NPTS.
[[nodiscard]] std::optional<File> read(const std::string& path, std::string& why);

}  // namespace sac
