/*
 * Turns the process's CPU affinity or an explicit request into a thread count.
 */
#include "toolkit/cpu_count.h"

#include <sched.h>

#include <algorithm>

namespace toolkit {

unsigned usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

unsigned threadCount(unsigned requested) {
    // A request of 0 on 96 usable CPUs gives 64.
    return std::min(requested == 0 ? usableCpuCount() : requested, kMostThreads);
}

}  // namespace toolkit
