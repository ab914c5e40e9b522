// Which decoding path the processor and the system can run, asked of the
// processor each time: the library keeps no state to remember it in.

#include <cpuid.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "rec2txt/decode.h"

namespace rec2txt {

namespace {

// CPUID leaf 1, ECX.
constexpr std::uint32_t kSsse3 = 1U << 9;
constexpr std::uint32_t kPopcnt = 1U << 23;
constexpr std::uint32_t kOsxsave = 1U << 27;
constexpr std::uint32_t kAvx = 1U << 28;
// CPUID leaf 7, subleaf 0: EBX and ECX.
constexpr std::uint32_t kAvx2 = 1U << 5;
constexpr std::uint32_t kBmi2 = 1U << 8;
constexpr std::uint32_t kAvx512F = 1U << 16;
constexpr std::uint32_t kAvx512Bw = 1U << 30;
constexpr std::uint32_t kAvx512Vbmi = 1U << 1;
constexpr std::uint32_t kAvx512Vbmi2 = 1U << 6;
// XCR0: the register state the system saves on a switch.
constexpr std::uint64_t kSseAndAvxState = 0x06;      // XMM and the upper halves of YMM
constexpr std::uint64_t kAvx512State = 0xE0 | 0x06;  // and the opmasks and ZMM

constexpr std::array<DecodePath, 4> kPaths{DecodePath::scalar, DecodePath::ssse3, DecodePath::avx2,
                                           DecodePath::avx512};

struct Registers {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
};

Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    Registers r;
    __cpuid_count(leaf, subleaf, r.a, r.b, r.c, r.d);
    return r;
}

// XGETBV, which the processor has where CPUID tells OSXSAVE.
std::uint64_t extendedState() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

bool has(std::uint32_t bits, std::uint32_t wanted) {
    return (bits & wanted) == wanted;
}

}  // namespace

DecodePath cpuDecodePath() {
    const auto highestLeaf = static_cast<std::uint32_t>(__get_cpuid_max(0, nullptr));
    if (highestLeaf < 1) {
        return DecodePath::scalar;
    }
    const Registers basic = cpuid(1, 0);
    if (!has(basic.c, kSsse3 | kPopcnt)) {
        return DecodePath::scalar;
    }
    if (highestLeaf < 7 || !has(basic.c, kOsxsave | kAvx)) {
        return DecodePath::ssse3;
    }
    const std::uint64_t state = extendedState();
    const Registers extended = cpuid(7, 0);
    if (!has(extended.b, kAvx2) || (state & kSseAndAvxState) != kSseAndAvxState) {
        return DecodePath::ssse3;
    }
    if (!has(extended.b, kAvx512F | kAvx512Bw | kBmi2) ||
        !has(extended.c, kAvx512Vbmi | kAvx512Vbmi2) || (state & kAvx512State) != kAvx512State) {
        return DecodePath::avx2;
    }
    return DecodePath::avx512;
}

DecodePath bestDecodePath() {
    const DecodePath cpu = cpuDecodePath();
    const char* wanted = std::getenv("REC2TXT_DECODE");
    if (wanted == nullptr) {
        return cpu;
    }
    for (const DecodePath path : kPaths) {
        if (decodePathName(path) == wanted) {
            return std::min(cpu, path);
        }
    }
    return cpu;
}

std::string_view decodePathName(DecodePath path) {
    switch (path) {
        case DecodePath::scalar:
            return "scalar";
        case DecodePath::ssse3:
            return "ssse3";
        case DecodePath::avx2:
            return "avx2";
        case DecodePath::avx512:
            return "avx512";
    }
    return "unknown";
}

}  // namespace rec2txt
