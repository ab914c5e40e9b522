#include "extract/thread_count.h"

#include <cstdlib>

namespace {

// Every processor the process may use; with two or fewer, one thread: the
// hand-offs between the walk and the workers then cost more than a second
// processor gives (measured on two: a day in 58 ms on one thread against
// 67 ms on two, a week in 0.38 s against 0.42 s; on three, 3 threads win).
unsigned defaultThreads() {
    return toolkit::usableCpuCount() <= 2 ? 1 : 0;
}

}  // namespace

unsigned threadsFromEnvironment() {
    const char* text = std::getenv("REC2TXT_THREADS");
    if (text == nullptr || *text == '\0') {
        return defaultThreads();
    }
    unsigned count = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') {
            return defaultThreads();  // not a whole number
        }
        const auto digit = static_cast<unsigned>(*at - '0');
        count = count > kMostThreads ? count : count * 10 + digit;
    }
    if (count == 0) {
        return defaultThreads();
    }
    return count > kMostThreads ? kMostThreads : count;
}
