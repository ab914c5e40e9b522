/*
 * Turns an error code into a fixed name, a fixed description and a broad kind. The name and the
 * description come out of one switch, so the pair sits side by side, and the two text functions
 * each hand out one half of it. The kind comes from a second switch, so a new code needs a case in
 * both. Nothing here allocates or keeps state, so even a lack of memory can be reported through
 * it.
 */
#include "rec2txt/error.h"

namespace rec2txt {

namespace {

// Both pointers go to string literals, which live as long as the program: callers may keep them
// and must not free them.
struct ErrorText {
    const char* name;
    const char* description;
};

ErrorText textOf(Error error) {
    // Each case returns and there is no default, so a compiler that warns about unhandled
    // enumerators can point out a code without a text.
    switch (error) {
        case Error::none:
            return {"none", "no error"};
        case Error::cannotOpen:
            return {"cannot_open", "the file cannot be opened"};
        case Error::readFailed:
            return {"read_failed", "a read of the file failed"};
        case Error::cannotReposition:
            return {"cannot_reposition", "the file cannot be read again from an earlier point"};
        case Error::shortHeader:
            return {"short_header", "the file is shorter than a file header"};
        case Error::badFormatMark:
            return {"bad_format_mark", "the file header lacks the format mark"};
        case Error::sampleRateOutOfRange:
            // The limits in these texts are plain digits, so they do not follow when the constants
            // behind the checks change.
            return {"sample_rate_out_of_range", "the sample rate is not from 1 to 1000"};
        case Error::samplesPerSecondOutOfRange:
            // 17895697 * 120 payload bytes is 2147483640, the last multiple of 120 that fits a
            // signed 32-bit integer.
            return {"samples_per_second_out_of_range",
                    "the total samples per second are not from 1 to 17895697"};
        case Error::tooManyChannels:
            return {"too_many_channels", "the header gives more than 8 channels"};
        case Error::noChannels:
            return {"no_channels", "the header gives no channel"};
        case Error::badCheckId:
            return {"bad_check_id", "an info block lacks its check id"};
        case Error::cutFlagArray:
            return {"cut_flag_array", "the file ends inside a flag array"};
        case Error::blockTooSmall:
            return {"block_too_small", "a block is smaller than its info block and flag array"};
        case Error::payloadTooLarge:
            return {"payload_too_large", "a block's payload is larger than the header allows"};
        case Error::tooManySamples:
            return {"too_many_samples", "a block holds more samples than 60 seconds"};
        case Error::tooManySamplesPerChannel:
            return {"too_many_samples_per_channel",
                    "a block holds more than 12000 samples of one channel"};
        case Error::cutPayload:
            return {"cut_payload", "the file ends inside a block's samples"};
        case Error::noSuchChannel:
            return {"no_such_channel", "the recording has no such channel"};
        case Error::spanTooSmall:
            return {"span_too_small", "the output cannot hold the samples"};
        case Error::outputIsRecording:
            return {"output_is_recording", "the output is the recording"};
        case Error::writeFailed:
            return {"write_failed", "a write of the output failed"};
        case Error::outOfMemory:
            return {"out_of_memory", "memory for the recording's buffers is lacking"};
        case Error::recordingChanged:
            return {"recording_changed", "the recording changed while it was read"};
        case Error::countTooLarge:
            return {"count_too_large", "more samples than the output can count"};
    }
    // Reached only by a value that matches no case, such as a number cast to Error; the caller
    // still gets two printable strings.
    return {"unknown", "an unknown error"};
}

}  // namespace

// The kind tells where the cause lies: in the system around the program, in what the caller asked
// for, or in the content of the recording.
ErrorKind kindOf(Error error) {
    switch (error) {
        case Error::none:
            return ErrorKind::none;
        case Error::cannotOpen:
        case Error::readFailed:
        case Error::outOfMemory:
        case Error::recordingChanged:
        case Error::writeFailed:
            return ErrorKind::system;
        case Error::cannotReposition:
        case Error::noSuchChannel:
        case Error::spanTooSmall:
        case Error::outputIsRecording:
        case Error::countTooLarge:
            return ErrorKind::request;
        case Error::shortHeader:
        case Error::badFormatMark:
        case Error::sampleRateOutOfRange:
        case Error::samplesPerSecondOutOfRange:
        case Error::tooManyChannels:
        case Error::noChannels:
        case Error::badCheckId:
        case Error::cutFlagArray:
        case Error::blockTooSmall:
        case Error::payloadTooLarge:
        case Error::tooManySamples:
        case Error::tooManySamplesPerChannel:
        case Error::cutPayload:
            return ErrorKind::damage;
    }
    // A value that matches no case counts as a system failure, so it never passes for success.
    return ErrorKind::system;
}

const char* errorName(Error error) {
    return textOf(error).name;
}

const char* describe(Error error) {
    return textOf(error).description;
}

}  // namespace rec2txt
