#pragma once

#include "rec2txt/export.h"

#include <cstdint>

namespace rec2txt {

// Every way reading a recording (or writing what is made of it) can fail.
enum class Error : std::uint8_t {
    none = 0,
    cannotOpen,                  // the file cannot be opened; see Status::systemError
    readFailed,                  // a read failed (never the end of the file); systemError
    cannotReposition,            // a stream cannot go back to an earlier offset
    shortHeader,                 // the file is shorter than its file header
    badFormatMark,               // byte 0 of the file header is not 1
    sampleRateOutOfRange,        // sampleRate not from 1 to 1000
    samplesPerSecondOutOfRange,  // samplesPerSecond not from 1 to kMaxSamplesPerSecond
    tooManyChannels,             // numChannels above 8
    noChannels,                  // numChannels below 1
    badCheckId,                  // an info block without its mark 0xA55A
    cutFlagArray,                // the file ends inside a flag array
    blockTooSmall,               // blockSize below the info block and flag array
    payloadTooLarge,             // a payload longer than the buffers sized from the header
    tooManySamples,              // a block of more samples than 60 s at samplesPerSecond
    tooManySamplesPerChannel,    // a block of more than 12000 samples of one channel
    cutPayload,                  // the file ends inside a payload
    noSuchChannel,               // a channel number outside 1 to numChannels
    spanTooSmall,                // an output span that cannot hold what was asked for
    outOfMemory,                 // buffers for the recording could not be allocated
    lastReadingError = outOfMemory,

    // Outcomes that only the tools raise, about what they write or check
    // rather than about reading: a range of their own.
    recordingChanged = 64,  // the recording changed while a tool read it twice
    outputIsRecording,      // an output that is the recording itself
    writeFailed,            // a write of an output failed; systemError
    countTooLarge,          // more samples than an output can count
    lastToolError = countTooLarge,
};

// What an error means for a walk over a recording.
enum class ErrorKind : std::uint8_t {
    none,
    system,   // the file or the machine failed: nothing after it can be trusted
    damage,   // what the file holds is bad; a walk may go on past it
    request,  // the caller asked for what cannot be given (a channel, a span, a reposition)
};

[[nodiscard]] REC2TXT_EXPORT ErrorKind kindOf(Error error);

// A stable lower-case identifier for scripts and bindings, such as "bad_check_id".
[[nodiscard]] REC2TXT_EXPORT const char* errorName(Error error);

// What the error means, in a few words for a message, such as
// "an info block lacks its check id".
[[nodiscard]] REC2TXT_EXPORT const char* describe(Error error);

// The outcome of an operation: Error::none, or what went wrong and, for the
// errors that come from the system, its errno.
struct [[nodiscard]] Status {
    Error error = Error::none;
    int systemError = 0;

    [[nodiscard]] bool ok() const { return error == Error::none; }
    friend bool operator==(const Status&, const Status&) = default;
};

inline Status failed(Error error, int systemError = 0) {
    return Status{error, systemError};
}

}  // namespace rec2txt
