#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rec2txt/error.h"

// The files of the field that are given in place of a recording: miniSEED,
// SAC, csv, tsv, the converter's sample text and other text, told by their
// first bytes once a recording's header check has failed on them, so that
// the message says "not a recording; this looks like miniSEED" where a
// header of nonsense would be.

namespace toolkit {

// How many of the first bytes are looked at.
inline constexpr std::size_t kSniffedBytes = 1024;

// The format's name, or nothing for bytes that look like none of them.
[[nodiscard]] std::optional<std::string> foreignFormatOf(std::span<const std::uint8_t> head);

// The same of the file at path, read again from its start ("-": standard
// input, when it is a regular file); nothing for what cannot be read so.
[[nodiscard]] std::optional<std::string> foreignFormatOfFile(const std::string& path);

// Whether a failure is that of a file header, as a file of another format fails.
[[nodiscard]] bool isHeaderFailure(rec2txt::Error error);

// "not a recording; this looks like miniSEED".
[[nodiscard]] std::string notARecording(std::string_view format);

}  // namespace toolkit
