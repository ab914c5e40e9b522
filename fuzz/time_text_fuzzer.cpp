// convertTime on arbitrary texts (up to the first zero byte), and the tick
// text of every value it gives.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli/time_text.h"
#include "support/quiet_console.h"
#include "support/require.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> milliseconds = convertTime(text.c_str());
    if (milliseconds) {
        char tick[40];
        timeTick2String(static_cast<TimeTick>(static_cast<std::uint64_t>(*milliseconds)), tick);
        require(std::strlen(tick) <= 14, "a tick text fits 15 bytes");
    }
    return 0;
}
