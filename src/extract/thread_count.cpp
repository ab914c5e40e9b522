#include "extract/thread_count.h"

#include <cstdlib>

unsigned threadsFromEnvironment() {
    const char* text = std::getenv("REC2TXT_THREADS");
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    unsigned count = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') {
            return 0;  // not a whole number: the default
        }
        const auto digit = static_cast<unsigned>(*at - '0');
        count = count > kMostThreads ? count : count * 10 + digit;
    }
    return count > kMostThreads ? kMostThreads : count;
}
