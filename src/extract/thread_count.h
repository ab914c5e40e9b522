#pragma once

#include "toolkit/cpu_count.h"

// The threads of the writing pass, from the environment variable
// REC2TXT_THREADS: a whole number from 1 to kMostThreads, a larger one
// taken as kMostThreads. 0 when it is unset or anything else, for every CPU
// the process may use. The count changes how fast a run is, never what it
// writes or prints.
using toolkit::kMostThreads;

[[nodiscard]] unsigned threadsFromEnvironment();
