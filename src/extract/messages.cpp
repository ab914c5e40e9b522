/*
 * Turns the failures the recording library reports into lines on standard output. Some of the
 * limits they quote come from the global header fields, so the header phase must have filled those
 * first.
 */
#include "extract/messages.h"

#include <cstdio>
#include <cstring>

#include "extract/header_phase.h"

using rec2txt::Error;

// Takes the error number as an argument because errno itself may have changed since the read
// failed.
void reportReadError(int systemError) {
    std::printf("Error reading input file: %s\n", std::strerror(systemError));
}

// The block is consulted only for an oversized payload, whose length it supplies; the other
// messages need just the failure.
void reportBlockFailure(const rec2txt::Status& failure, const rec2txt::BlockInfo& block) {
    switch (failure.error) {
        case Error::readFailed:
            reportReadError(failure.systemError);
            return;
        case Error::badCheckId:
            std::puts("ERROR -- Bad Header Check ID");
            return;
        case Error::cutFlagArray:
            std::puts("ERROR -- End of file reading the flag array");
            return;
        case Error::payloadTooLarge:
            std::printf("ERROR -- Block payload of %d bytes is larger than %d bytes\n",
                        static_cast<int>(block.payloadLength), headerFields.payloadCapacity);
            return;
        case Error::tooManySamples:
            std::printf("ERROR -- Block holds more than %d samples\n", headerFields.sampleCapacity);
            return;
        case Error::tooManySamplesPerChannel:
            std::printf("ERROR -- Block holds more than %d samples per channel\n",
                        rec2txt::kMaxSamplesPerChannel);
            return;
        default:  // a block too small, a payload cut short
            std::puts("Block Read Error");
            return;
    }
}
