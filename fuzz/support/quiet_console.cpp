/*
 * Flushes pending output first, then redirects the descriptor; if opening fails, output stays.
 */
#include "support/quiet_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

void quietStdout() {
    std::fflush(stdout);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
}
