#pragma once

// What the process needs before the run begins, whatever started it.

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so that
// the recording and the sample text file never take their numbers and the
// console report cannot land in either.
void openClosedStandardStreams();

// A reader that leaves early or a file-size limit must end the run through
// the write failure it causes, with its message and status 1, not by a signal.
void ignoreWriteSignals();
