#pragma once

// The whole conversion for one command line: the command line, the header
// phase, the block buffers, both passes and the final statistics. Returns
// the exit status: 0 after a finished run, 1 when a failure ended it early.
int runConverter(int argc, char** argv);
