#pragma once

#include "toolkit/cpu_count.h"

// The threads of the writing pass, from the environment variable
// REC2TXT_THREADS: a whole number from 1 to kMostThreads, a larger one
// taken as kMostThreads. When it is unset, 0 or anything else, the default:
// 0, for every CPU the process may use, or 1 where it may use two or fewer.
// The count changes how fast a run is, never what it writes or prints.
using toolkit::kMostThreads;

[[nodiscard]] unsigned threadsFromEnvironment();
