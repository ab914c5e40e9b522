// Lists the data blocks of a recording: one line a block with its number,
// file offset, full time, samples per channel and status, then how the
// data ended. Usage: list-blocks RECORDING

#include <rec2txt/rec2txt.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void printTime(rec2txt::UnixMs ms) {
    const std::time_t seconds = ms / 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::printf("%s.%03dZ", text, static_cast<int>(ms % 1000));
}

int fail(const char* what, const rec2txt::Status& status) {
    std::fprintf(stderr, "list-blocks: %s: %s", what, rec2txt::describe(status.error));
    if (status.systemError != 0) {
        std::fprintf(stderr, ": %s", std::strerror(status.systemError));
    }
    std::fprintf(stderr, "\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-blocks RECORDING\n");
        return 1;
    }
    auto recording = rec2txt::Recording::open(argv[1]);
    if (!recording) {
        return fail(argv[1], recording.status());
    }
    const rec2txt::FileHeader& header = recording->header();
    if (const rec2txt::Status usable = rec2txt::checkHeader(header); !usable.ok()) {
        return fail(argv[1], usable);
    }
    std::printf("%d channels at %d samples per second, %d blocks declared\n", header.numChannels,
                header.sampleRate, header.numBlocks);

    auto memory = rec2txt::BlockMemory::allocate(header);
    if (!memory) {
        return fail(argv[1], memory.status());
    }
    rec2txt::BlockReader reader(*recording, memory->storage());
    for (;;) {
        const rec2txt::BlockStep step = reader.next();
        if (step == rec2txt::BlockStep::end) {
            std::printf("end of the data at offset %" PRIu64 "\n", reader.position());
            return 0;
        }
        if (step == rec2txt::BlockStep::failed) {
            return fail("block", reader.failure());
        }
        const rec2txt::BlockInfo& block = reader.block();
        std::printf("block %" PRIu64 " at %" PRIu64 ": ", block.number, block.offset);
        printTime(rec2txt::blockFullTime(block.info.blockDate, block.info.blockTick));
        std::printf(", %d samples per channel, status %u\n", block.samplesPerChannel,
                    block.info.statusFlags & 3U);
        if (const rec2txt::Status passed = reader.skipPayload(); !passed.ok()) {
            return fail("block", passed);
        }
    }
}
