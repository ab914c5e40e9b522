#include "extract/read_block.h"

#include "extract/messages.h"

namespace {

int reported(const rec2txt::BlockReader& input, const rec2txt::Status& status) {
    if (status.ok()) {
        return 0;
    }
    reportBlockFailure(status, input.block());
    return 1;
}

}  // namespace

int readBlockHead(rec2txt::BlockReader& input, std::int32_t& decodedCount) {
    switch (input.next()) {
        case rec2txt::BlockStep::block:
            decodedCount = input.block().sampleCount;
            return 0;
        case rec2txt::BlockStep::end:
            return -1;
        case rec2txt::BlockStep::failed:
            break;
    }
    return reported(input, input.failure());
}

int readPayload(rec2txt::BlockReader& input) {
    const rec2txt::Status status = input.readPayload();
    return reported(input, status);
}

int skipPayload(rec2txt::BlockReader& input) {
    const rec2txt::Status status = input.skipPayload();
    return reported(input, status);
}

int readBlock(rec2txt::BlockReader& input, std::int32_t& decodedCount) {
    const int status = readBlockHead(input, decodedCount);
    return status != 0 ? status : readPayload(input);
}
