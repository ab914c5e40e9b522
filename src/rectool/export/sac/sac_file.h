#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/output/output.h"

// Binary SAC files of header version 6: one continuous segment of one
// channel, float32 samples, little-endian, the byte order of the machines
// that read them (x86-64, arm64) and the one SAC itself writes there, so
// that readers that never swap read them as well as those that detect the
// byte order. Words the export does not set hold SAC's undefined values:
// -12345.0, -12345 and "-12345  ".

namespace rectool {

inline constexpr std::size_t kSacHeaderBytes = 632;  // 158 words
// NPTS is a signed 32-bit word: a segment of more samples needs another file.
inline constexpr std::int64_t kMostSacSamples = 2147483647;

// The words of the header that the export sets, by their number among the
// 70 floats, among the 40 integers and logicals after them, and by the
// byte offset of the text fields in the 192 bytes after those.
enum class SacFloat : std::uint8_t {
    delta = 0,
    depmin = 1,
    depmax = 2,
    b = 5,
    e = 6,
    stla = 31,
    stlo = 32,
    stel = 33,
    stdp = 34,
    depmen = 56,
    cmpaz = 57,
    cmpinc = 58,
};
enum class SacInt : std::uint8_t {
    nzyear = 0,
    nzjday = 1,
    nzhour = 2,
    nzmin = 3,
    nzsec = 4,
    nzmsec = 5,
    nvhdr = 6,
    npts = 9,
    iftype = 15,
    iztype = 17,
    leven = 35,
};
enum class SacText : std::uint8_t { kstnm = 0, khole = 24, kcmpnm = 160, knetwk = 168 };

inline constexpr std::int32_t kSacTimeSeries = 1;    // IFTYPE ITIME
inline constexpr std::int32_t kSacReferenceIsB = 9;  // IZTYPE IB

// Samples as a SAC file holds them, made on any thread, and what the
// header counts of them.
struct SacPiece {
    std::int64_t count = 0;
    std::int32_t least = 0;
    std::int32_t most = 0;
    std::int64_t sum = 0;
};

// Writes count samples, every stride-th from first, at `at` as 4-byte
// little-endian floats (4 * count bytes); returns what the header counts.
SacPiece writeSacSamples(const std::int16_t* first, std::size_t count, std::size_t stride,
                         std::uint8_t* at);

// What a segment's header says of it besides its samples.
struct SacTrace {
    std::string network;  // the checked codes (station_codes.h)
    std::string station;
    std::string location;  // may be empty: KHOLE then stays undefined
    std::string channel;
    rec2txt::UnixMs startMs = 0;  // the full time of the first sample: NZ*, with B = 0
    std::int32_t sampleRate = 0;  // DELTA = 1 / sampleRate
    // Where the sensor is and how it points, where known (else undefined):
    // STLA, STLO, STEL (m above sea level), STDP (m below the surface),
    // CMPAZ (degrees from north) and CMPINC (degrees from the vertical,
    // up: the dip of the station file plus 90).
    std::optional<double> latitude{};
    std::optional<double> longitude{};
    std::optional<double> elevation{};
    std::optional<double> depth{};
    std::optional<double> azimuth{};
    std::optional<double> inclination{};
};

class SacHeader {
  public:
    // Every word undefined, but NVHDR 6.
    SacHeader();
    // The trace's reference time, codes, DELTA, B = 0, IFTYPE ITIME,
    // IZTYPE IB and LEVEN true; NPTS 0.
    explicit SacHeader(const SacTrace& trace);

    void set(SacFloat word, float value);
    void set(SacInt word, std::int32_t value);
    // At most 8 characters, padded with blanks.
    void set(SacText field, std::string_view value);
    // NPTS, E = B + (NPTS - 1) * DELTA, DEPMIN, DEPMAX and DEPMEN of count
    // samples (left undefined for none).
    void setSamples(std::int64_t count, std::int32_t least, std::int32_t most, double mean);

    [[nodiscard]] std::array<std::uint8_t, kSacHeaderBytes> bytes() const;

  private:
    double delta_ = 0;  // DELTA before it was rounded to a float, for E
    std::array<float, 70> floats_{};
    std::array<std::int32_t, 40> ints_{};
    std::array<char, 192> text_{};
};

// Writes one segment into a regular file: the samples as they come, then
// the header, whose counts and extremes are known only at the end, over
// the first 632 bytes (so never into a pipe). The first failure is kept,
// errno-style, and nothing more is written after it.
class SacFileWriter {
  public:
    // Creates or empties the file at path.
    [[nodiscard]] static SacFileWriter create(const std::string& path, const SacTrace& trace);

    // The next samples; more than kMostSacSamples in all fail with EFBIG.
    void append(std::span<const std::int16_t> samples);
    // The same, as writeSacSamples wrote them.
    void append(const SacPiece& piece, std::string_view bytes);
    // Writes the header and closes the file; false when anything failed.
    [[nodiscard]] bool finish();
    // Removes the file, finished or not (Output::discard): true when removed.
    [[nodiscard]] bool discard() { return output_.discard(); }

    [[nodiscard]] bool ok() const { return error_ == 0 && output_.ok(); }
    [[nodiscard]] int error() const { return error_ != 0 ? error_ : output_.error(); }
    [[nodiscard]] std::int64_t samples() const { return count_; }

  private:
    SacFileWriter(Output output, const SacTrace& trace);

    Output output_;
    SacHeader header_;
    int error_ = 0;
    std::int64_t count_ = 0;
    std::int32_t least_ = 0;
    std::int32_t most_ = 0;
    std::int64_t sum_ = 0;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace rectool
