#pragma once

#include <filesystem>
#include <string>

// The source of the manual page, before the build fills in its version.
inline const std::filesystem::path kManualPage =
    std::filesystem::path(REC2TXT_SOURCE_DIR) / "doc" / "rec2txt.1.in";

// Roff text as printed. Only the escapes that messages need are known, so a
// quotation stays plain to read in the page source; another escape throws,
// naming where (file and line).
std::string unescapeRoff(const std::string& roff, const std::string& where);
