#pragma once

#include <cstdint>

#include "cli/time_text.h"

// The user's choices, filled once from the command line and only read afterwards.
struct UserSelections {
    std::int32_t channel = 0;  // counted from 1; 0 when no usable number was given
    TimeTick startTime = 0;    // 0 when not given
    TimeTick endTime = 0;      // 0 when not given
    const char* heading = "";  // the -h argument itself
};

// Scans argv (which getopt reorders in place) into selections. Returns 0 when
// the command line is accepted; then optind names the first operand and
// argv[argc - 1] the last. Returns 1 after one message about the fault.
int parseCommandLine(int argc, char** argv, UserSelections& selections);

// The converter has no usage text; a refused command line says what was wrong.
void usage();
