#pragma once

#include <optional>
#include <string>

#include "rec2txt/recording.h"
#include "rec2txt/result.h"

namespace rectool {

// The recording a command names: a path, or "-" for standard input.
[[nodiscard]] rec2txt::Result<rec2txt::Recording> openInput(const std::string& path);

// The format of an input that failed as a recording, when it is a file of
// another kind ("miniSEED", "csv", ...): told by the header bytes read,
// or by the file itself when it is shorter than a header. Nothing for any
// other failure, or bytes of no known kind.
[[nodiscard]] std::optional<std::string> foreignFormat(
    const std::string& path, const rec2txt::Result<rec2txt::Recording>& opened,
    const rec2txt::Status& failure);

// Why an input cannot be read as a recording, for "PATH: WHY": that it is
// a file of another kind, else the failure of its opening or its header.
[[nodiscard]] std::string whyUnusable(const std::string& path,
                                      const rec2txt::Result<rec2txt::Recording>& opened,
                                      const rec2txt::Status& failure);

}  // namespace rectool
