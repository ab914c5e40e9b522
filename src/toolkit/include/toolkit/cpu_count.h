#pragma once

// How many threads the tools run.

namespace toolkit {

// The CPUs this process may run on (sched_getaffinity, which follows
// taskset and cpusets), at least 1.
[[nodiscard]] unsigned usableCpuCount();

// The most threads any tool starts, whatever it is asked for.
inline constexpr unsigned kMostThreads = 64;

// A requested thread count: 0 means one per usable CPU; more than
// kMostThreads means kMostThreads.
[[nodiscard]] unsigned threadCount(unsigned requested);

}  // namespace toolkit
