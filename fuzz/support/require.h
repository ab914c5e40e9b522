#pragma once

#include <cstdio>
#include <cstdlib>

// A property of the run that must hold for every input: when it does not,
// the harness stops with a crash the fuzzer keeps as a finding.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}
