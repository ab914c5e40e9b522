#include "rec2txt/converter/number_scan.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace rec2txt {

ScanResult scanInt32(const char* text, std::int32_t& value) {
    // "%d" stores what does not fit without any defined result, so the range is
    // checked first with strtol, which reads the same form and reports overflow.
    char* end = nullptr;
    errno = 0;
    const long wide = std::strtol(text, &end, 10);
    if (end == text) {
        return ScanResult::noNumber;
    }
    if (errno == ERANGE || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        return ScanResult::outOfRange;
    }
    int scanned = 0;
    if (std::sscanf(text, "%d", &scanned) != 1) {
        return ScanResult::noNumber;
    }
    value = scanned;
    return ScanResult::ok;
}

ScanResult scanFloat(const char* text, float& value) {
    char* end = nullptr;
    errno = 0;
    const float wide = std::strtof(text, &end);
    if (end == text) {
        return ScanResult::noNumber;
    }
    if (!std::isfinite(wide)) {
        return ScanResult::outOfRange;  // inf, nan, or too large for a float
    }
    float scanned = 0.0F;
    if (std::sscanf(text, "%f", &scanned) != 1) {
        return ScanResult::noNumber;
    }
    value = scanned;
    return ScanResult::ok;
}

}  // namespace rec2txt
