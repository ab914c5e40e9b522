/*
 * Reads one block in two stages, info block and flags first, then the payload, and reduces the
 * outcome to 0, -1 or 1.
 */
#include "extract/read_block.h"

#include "extract/messages.h"

int readBlock(rec2txt::BlockReader& input, std::int32_t& decodedCount) {
    switch (input.next()) {
        case rec2txt::BlockStep::block:
            break;
        case rec2txt::BlockStep::end:
            return -1;
        case rec2txt::BlockStep::failed:
            reportBlockFailure(input.failure(), input.block());
            return 1;
    }
    const rec2txt::Status payload = input.readPayload();
    if (!payload.ok()) {
        reportBlockFailure(payload, input.block());
        return 1;
    }
    // Reached only on success; the other returns leave decodedCount untouched.
    decodedCount = input.block().sampleCount;
    return 0;
}
