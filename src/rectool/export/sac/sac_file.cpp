/*
 * Converts 16-bit samples to little-endian floats and writes one segment of one channel as a SAC
 * file. SacFileWriter first writes a provisional header, so that the samples land at their final
 * offset of 632 bytes. Each append adds bytes and updates the count, extremes and sum; finish
 * turns these into the final header and writes it over the first one. The writer's own failures
 * stay in error_, those of the file in Output, and ok() joins the two, so create, append and
 * finish can run in order and be checked at the end.
 */
#include "rectool/export/sac/sac_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "rec2txt/iso_time.h"

namespace rectool {

namespace {

constexpr float kUndefinedFloat = -12345.0F;
constexpr std::int32_t kUndefinedInt = -12345;
constexpr std::string_view kUndefinedText = "-12345";
constexpr std::size_t kTextStart = 440;  // after 70 floats and 40 integers
constexpr std::size_t kTextLength = 8;
constexpr std::size_t kEventNameOffset = 8;  // KEVNM, the one field of 16 characters
constexpr std::int32_t kHeaderVersion = 6;
constexpr std::int32_t kTrue = 1;

// Shifts take the bytes by value, so the result is the same on any host: 1.0F, the word
// 0x3F800000, becomes 00 00 80 3F.
void putLittleEndian(std::uint8_t* at, std::uint32_t word) {
    for (std::size_t k = 0; k < 4; ++k) {
        at[k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
}

}  // namespace

SacPiece writeSacSamples(const std::int16_t* first, std::size_t count, std::size_t stride,
                         std::uint8_t* at) {
    // Must come before first[0] is read. The piece returned has count 0, which
    // SacFileWriter::append ignores.
    if (count == 0) {
        return {};
    }
    // The extremes start from a real sample, not from 0: the samples 5 and 7 must give a least of
    // 5.
    std::int32_t least = first[0];
    std::int32_t most = first[0];
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int16_t sample = first[k * stride];
        least = std::min<std::int32_t>(least, sample);
        most = std::max<std::int32_t>(most, sample);
        sum += sample;
        // A float holds every 16-bit integer exactly, so nothing is rounded here.
        const float value = sample;
        // Both branches give the same bytes; memcpy also spares the target from having to be
        // aligned for a float.
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at + 4 * k, &value, sizeof value);
        } else {
            putLittleEndian(at + 4 * k, std::bit_cast<std::uint32_t>(value));
        }
    }
    return {static_cast<std::int64_t>(count), least, most, sum};
}

SacHeader::SacHeader() {
    floats_.fill(kUndefinedFloat);
    ints_.fill(kUndefinedInt);
    text_.fill(' ');
    for (std::size_t at = 0; at < text_.size(); at += kTextLength) {
        std::copy(kUndefinedText.begin(), kUndefinedText.end(), text_.begin() + at);
        // The second half of KEVNM stays blank: after offset 8 this step and the loop's own lead
        // to 24, where the next field starts.
        if (at == kEventNameOffset) {
            at += kTextLength;  // KEVNM: one undefined value in 16 characters
        }
    }
    set(SacInt::nvhdr, kHeaderVersion);
}

SacHeader::SacHeader(const SacTrace& trace) : SacHeader() {
    const rec2txt::CivilTime start = rec2txt::civilTime(trace.startMs);
    set(SacInt::nzyear, static_cast<std::int32_t>(start.year));
    set(SacInt::nzjday, static_cast<std::int32_t>(start.dayOfYear));
    set(SacInt::nzhour, static_cast<std::int32_t>(start.hour));
    set(SacInt::nzmin, static_cast<std::int32_t>(start.minute));
    set(SacInt::nzsec, static_cast<std::int32_t>(start.second));
    set(SacInt::nzmsec, static_cast<std::int32_t>(start.milli));
    set(SacFloat::delta, static_cast<float>(1.0 / trace.sampleRate));
    // Must follow the set of DELTA, which stores the rounded float in delta_. At 100 samples per
    // second that float is about 2.2e-10 short of 0.01, which adds up to some 2 ms over 8,640,000
    // samples.
    delta_ = 1.0 / trace.sampleRate;
    set(SacFloat::b, 0.0F);
    set(SacInt::iftype, kSacTimeSeries);
    set(SacInt::iztype, kSacReferenceIsB);
    set(SacInt::leven, kTrue);
    set(SacText::knetwk, trace.network);
    set(SacText::kstnm, trace.station);
    if (!trace.location.empty()) {
        set(SacText::khole, trace.location);
    }
    set(SacText::kcmpnm, trace.channel);
    for (const auto& [word, value] :
         {std::pair{SacFloat::stla, trace.latitude}, std::pair{SacFloat::stlo, trace.longitude},
          std::pair{SacFloat::stel, trace.elevation}, std::pair{SacFloat::stdp, trace.depth},
          std::pair{SacFloat::cmpaz, trace.azimuth},
          std::pair{SacFloat::cmpinc, trace.inclination}}) {
        // A value that is not known leaves the word at -12345.0 from the default constructor.
        if (value) {
            set(word, static_cast<float>(*value));
        }
    }
    // Needs B set above: with no samples E becomes B, so the provisional header agrees with
    // itself.
    setSamples(0, 0, 0, 0.0);
}

void SacHeader::set(SacFloat word, float value) {
    floats_[static_cast<std::size_t>(word)] = value;
    // Keeps E in step with a DELTA set from outside, at the precision of a float.
    if (word == SacFloat::delta) {
        delta_ = value;
    }
}

void SacHeader::set(SacInt word, std::int32_t value) {
    ints_[static_cast<std::size_t>(word)] = value;
}

void SacHeader::set(SacText field, std::string_view value) {
    const auto at = text_.begin() + static_cast<std::ptrdiff_t>(field);
    // Blanks go in first, or a short value would keep the tail of "-12345": "HHZ" would read
    // "HHZ345". A value longer than 8 characters is cut.
    std::fill(at, at + kTextLength, ' ');
    std::copy_n(value.begin(), std::min(value.size(), kTextLength), at);
}

void SacHeader::setSamples(std::int64_t count, std::int32_t least, std::int32_t most, double mean) {
    set(SacInt::npts,
        static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMostSacSamples)));
    // E is worked out in double and rounded once at the end: 1000 samples at 0.01 s with B = 0 end
    // at 999 * 0.01 = 9.99.
    const double delta = delta_;
    const double b = floats_[static_cast<std::size_t>(SacFloat::b)];
    // The formula below would put E one DELTA before B for no samples, and there are no extremes
    // or mean to give.
    if (count == 0) {
        set(SacFloat::e, static_cast<float>(b));
        set(SacFloat::depmin, kUndefinedFloat);
        set(SacFloat::depmax, kUndefinedFloat);
        set(SacFloat::depmen, kUndefinedFloat);
        return;
    }
    set(SacFloat::e, static_cast<float>(b + static_cast<double>(count - 1) * delta));
    set(SacFloat::depmin, static_cast<float>(least));
    set(SacFloat::depmax, static_cast<float>(most));
    set(SacFloat::depmen, static_cast<float>(mean));
}

// Lays out the floats from byte 0, the integers from 4 * 70 = 280 and the text from 440, which
// ends at 440 + 192 = 632.
std::array<std::uint8_t, kSacHeaderBytes> SacHeader::bytes() const {
    std::array<std::uint8_t, kSacHeaderBytes> out{};
    for (std::size_t k = 0; k < floats_.size(); ++k) {
        putLittleEndian(out.data() + 4 * k, std::bit_cast<std::uint32_t>(floats_[k]));
    }
    for (std::size_t k = 0; k < ints_.size(); ++k) {
        putLittleEndian(out.data() + 4 * (floats_.size() + k),
                        static_cast<std::uint32_t>(ints_[k]));
    }
    std::memcpy(out.data() + kTextStart, text_.data(), text_.size());
    return out;
}

SacFileWriter::SacFileWriter(Output output, const SacTrace& trace)
    : output_(std::move(output)), header_(trace) {}

SacFileWriter SacFileWriter::create(const std::string& path, const SacTrace& trace) {
    // A name with its segment or start is never "-", standard output.
    SacFileWriter writer(Output::create(path), trace);
    // This header only holds the place of the final one.
    if (writer.ok()) {
        const auto header = writer.header_.bytes();
        writer.output_.write(
            std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
        writer.output_.writeBehind();
    }
    // A writer whose file could not be created is returned too: ok() is false, append does nothing
    // and finish returns false.
    return writer;
}

void SacFileWriter::append(std::span<const std::int16_t> samples) {
    // The buffer is a member so that its memory serves the next call again.
    buffer_.resize(4 * samples.size());
    const SacPiece piece = writeSacSamples(samples.data(), samples.size(), 1, buffer_.data());
    append(piece, std::string_view(reinterpret_cast<const char*>(buffer_.data()), buffer_.size()));
}

// bytes must hold the 4 * piece.count bytes that belong to piece; the two are not compared.
void SacFileWriter::append(const SacPiece& piece, std::string_view bytes) {
    if (!ok() || piece.count == 0) {
        return;
    }
    // Checked before anything is counted or written, so a piece is taken whole or not at all. The
    // error stays, and later pieces are refused as well.
    if (count_ + piece.count > kMostSacSamples) {
        error_ = EFBIG;
        return;
    }
    // The first piece replaces the initial zeros, which would otherwise win over samples that are
    // all positive or all negative. This relies on count_ being raised only afterwards.
    least_ = count_ == 0 ? piece.least : std::min(least_, piece.least);
    most_ = count_ == 0 ? piece.most : std::max(most_, piece.most);
    sum_ += piece.sum;
    count_ += piece.count;
    output_.write(bytes);
}

bool SacFileWriter::finish() {
    if (ok()) {
        output_.settle();  // before the header goes in over the first bytes
    }
    // Asked again because the output may have failed since the first check.
    if (ok()) {
        // Dividing the integer sum once at the end makes the mean independent of how the samples
        // were cut into pieces.
        const double mean =
            count_ > 0 ? static_cast<double>(sum_) / static_cast<double>(count_) : 0.0;
        header_.setSamples(count_, least_, most_, mean);
        const auto header = header_.bytes();
        std::size_t done = 0;
        // pwrite may write less than asked, so the loop goes on from done. An interrupted call
        // leaves error_ at 0 and is tried again; a write of 0 bytes becomes EIO, which ends the
        // loop.
        while (done < header.size() && error_ == 0) {
            const ssize_t wrote = ::pwrite(output_.descriptor(), header.data() + done,
                                           header.size() - done, static_cast<off_t>(done));
            if (wrote <= 0) {
                error_ = wrote == 0 ? EIO : errno == EINTR ? 0 : errno;
                continue;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    // The file is closed after a failure too, and a failed close alone makes the result false.
    const bool closed = output_.close();
    return closed && ok();
}

}  // namespace rectool
