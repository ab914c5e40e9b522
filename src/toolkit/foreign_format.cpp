#include "toolkit/foreign_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace toolkit {

namespace {

using Bytes = std::span<const std::uint8_t>;

bool isDigitOrBlank(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == 0;
}

bool isCodeCharacter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == 0;
}

// A miniSEED 2 record: a sequence number of digits, the quality D, R, Q or
// M, a reserved byte, then station, location, channel and network codes;
// or miniSEED 3, "MS" and its version.
bool looksLikeMiniSeed(Bytes head) {
    if (head.size() >= 3 && head[0] == 'M' && head[1] == 'S' && head[2] == 3) {
        return true;
    }
    if (head.size() < 48 || !std::all_of(head.begin(), head.begin() + 6, isDigitOrBlank)) {
        return false;
    }
    const bool quality = std::strchr("DRQM", head[6]) != nullptr && head[6] != 0;
    return quality && (head[7] == ' ' || head[7] == 0) &&
           std::all_of(head.begin() + 8, head.begin() + 20, isCodeCharacter);
}

std::uint32_t word(Bytes head, std::size_t at, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t byte = head[at + (bigEndian ? i : 3 - i)];
        value = value << 8 | byte;
    }
    return value;
}

// A binary SAC header: its version 6 (or 7) at word 76, and a sample
// interval, its first word, that is a positive number.
bool looksLikeSac(Bytes head) {
    constexpr std::size_t kHeaderSize = 632;
    constexpr std::size_t kVersionAt = 76 * 4;
    if (head.size() < kHeaderSize) {
        return false;
    }
    for (const bool bigEndian : {false, true}) {
        const std::uint32_t version = word(head, kVersionAt, bigEndian);
        float delta = 0;
        const std::uint32_t bits = word(head, 0, bigEndian);
        std::memcpy(&delta, &bits, sizeof delta);
        if ((version == 6 || version == 7) && std::isfinite(delta) && delta > 0) {
            return true;
        }
    }
    return false;
}

// Text: printable characters, UTF-8 ones among them, and the controls of
// lines and tabs, and nothing else.
bool looksLikeText(Bytes head) {
    return !head.empty() && std::all_of(head.begin(), head.end(), [](std::uint8_t c) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }) && std::find(head.begin(), head.end(), 0x7F) == head.end();
}

std::string_view lineOf(std::string_view text, std::size_t number) {
    for (std::size_t i = 0; i < number; ++i) {
        const std::size_t end = text.find('\n');
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return text.substr(0, text.find('\n'));
}

std::string textFormat(Bytes head) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // The converter's header line: count, format, interval, minute, seconds.
    if (lineOf(text, 1).find("(1f10.0)") != std::string_view::npos) {
        return "a sample text file, as rec2txt writes";
    }
    // A table: the same number of separators in its first two lines (the
    // second may be cut short by the bytes looked at).
    const std::string_view first = lineOf(text, 0);
    const std::string_view second = lineOf(text, 1);
    for (const auto& [separator, format] : {std::pair{'\t', "tsv"}, std::pair{',', "csv"}}) {
        const auto count = std::count(first.begin(), first.end(), separator);
        const auto next = std::count(second.begin(), second.end(), separator);
        const bool whole = text.size() > first.size() + second.size() + 1;
        if (count > 0 && (second.empty() || next == count || (!whole && next < count))) {
            return format;
        }
    }
    return "text";
}

}  // namespace

std::optional<std::string> foreignFormatOf(Bytes head) {
    head = head.first(std::min(head.size(), kSniffedBytes));
    if (looksLikeMiniSeed(head)) {
        return "miniSEED";
    }
    if (looksLikeSac(head)) {
        return "SAC";
    }
    if (looksLikeText(head)) {
        return textFormat(head);
    }
    return std::nullopt;
}

std::optional<std::string> foreignFormatOfFile(const std::string& path) {
    // Never waits: a FIFO opens at once and is no regular file.
    const int fd =
        path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::array<std::uint8_t, kSniffedBytes> head{};
    ssize_t got = -1;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        got = pread(fd, head.data(), head.size(), 0);
    }
    if (fd != STDIN_FILENO) {
        close(fd);
    }
    if (got <= 0) {
        return std::nullopt;
    }
    return foreignFormatOf(std::span(head).first(static_cast<std::size_t>(got)));
}

bool isHeaderFailure(rec2txt::Error error) {
    using rec2txt::Error;
    switch (error) {
        case Error::shortHeader:
        case Error::badFormatMark:
        case Error::sampleRateOutOfRange:
        case Error::samplesPerSecondOutOfRange:
        case Error::tooManyChannels:
        case Error::noChannels:
            return true;
        default:
            return false;
    }
}

std::string notARecording(std::string_view format) {
    return "not a recording; this looks like " + std::string(format);
}

}  // namespace toolkit
