#pragma once

#include "rec2txt/export.h"

#include <cstdint>

// Reading a leading number of a text the way the "%d" and "%f" conversions do,
// without letting a value that does not fit reach the conversion.

namespace rec2txt {

enum class ScanResult {
    ok,          // a number was read and stored
    noNumber,    // no number starts the text (white space only included)
    outOfRange,  // a number starts the text but does not fit, or is not finite
};

REC2TXT_EXPORT ScanResult scanInt32(const char* text, std::int32_t& value);
REC2TXT_EXPORT ScanResult scanFloat(const char* text, float& value);

}  // namespace rec2txt
