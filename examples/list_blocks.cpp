// Lists the data blocks of a recording on its time line: one line a block
// with its number, file offset, full time, samples per channel, status and
// the gap or overlap before it, one line for each damaged stretch passed
// over, then how the data ended. Usage: list-blocks RECORDING

#include <rec2txt/rec2txt.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Prints the library's description of the error, and the system's own message only if a system
// error number came with it. Returns 1, so that main can return the call itself.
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
    // A header that could be read may still hold unusable values, so it is checked before its
    // fields size the block memory.
    if (const rec2txt::Status usable = rec2txt::checkHeader(header); !usable.ok()) {
        return fail(argv[1], usable);
    }
    std::printf("%d channels at %d samples per second, %d blocks declared\n", header.numChannels,
                header.sampleRate, header.numBlocks);

    auto memory = rec2txt::BlockMemory::allocate(header);
    if (!memory) {
        return fail(argv[1], memory.status());
    }
    // The recording and the memory are declared before the reader, so they outlast it.
    rec2txt::TimelineReader reader(*recording, memory->storage(), rec2txt::AfterDamage::resync);
    // Only the end and failed steps leave this loop, both by returning. The continue after damage
    // goes on to the next step, while the break for a block leaves just the switch and reaches the
    // printing below.
    for (;;) {
        switch (reader.next()) {
            case rec2txt::TimelineStep::end:
                std::printf("end of the data at offset %" PRIu64 ", %" PRIu64 " bytes after it\n",
                            reader.endOfLastBlock(), reader.trailingBytes());
                // Damage that was passed over doesn't change the exit status: reaching the end
                // gives 0.
                return 0;
            case rec2txt::TimelineStep::failed:
                return fail(argv[1], reader.failure());
            case rec2txt::TimelineStep::damage: {
                const rec2txt::Damage& damage = reader.damage();
                std::printf("damaged block %" PRIu64 " at %" PRIu64 ": %s\n", damage.block,
                            damage.offset, rec2txt::describe(damage.reason.error));
                continue;
            }
            case rec2txt::TimelineStep::block:
                break;
        }
        const rec2txt::TimelineBlock& block = reader.block();
        std::printf("block %" PRIu64 " at %" PRIu64 ": %s, %d samples per channel, status %s",
                    block.info.number, block.info.offset, rec2txt::isoTime(block.start).c_str(),
                    block.info.samplesPerChannel,
                    rec2txt::statusStateName(rec2txt::statusStateOf(block.info.info.statusFlags)));
        // The result is empty when there is no seam to report, and the line then ends after the
        // status.
        if (const auto seam = rec2txt::seamBefore(block, header.msPerSample)) {
            std::printf(", %s of %lld ms after block %" PRIu64,
                        seam->kind == rec2txt::Seam::gap ? "gap" : "overlap",
                        static_cast<long long>(seam->durationMs), seam->afterBlock);
        }
        std::printf("\n");
    }
}
