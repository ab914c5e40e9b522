#pragma once

// What a tool's process needs before its run begins, whatever started it.

namespace toolkit {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that the recording and the outputs never take their numbers and the
// messages cannot land in either.
void openClosedStandardStreams();

// A reader that leaves early or a file-size limit must end the run through
// the write failure it causes, with its message and status 1, not by a signal.
void ignoreWriteSignals();

}  // namespace toolkit
