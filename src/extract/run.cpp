#include "extract/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extract/passes.h"
#include "recording/header.h"

namespace {

void reportSelections(const UserSelections& selections) {
    std::puts("User Selections");
    std::printf("   Channel: %d\n", selections.channel);
    char text[40];
    if (selections.startTime != 0) {
        timeTick2String(selections.startTime, text);
        std::printf("   Start Time: %s\n", text);
    }
    if (selections.endTime != 0) {
        timeTick2String(selections.endTime, text);
        std::printf("   End Time:   %s\n", text);
    }
    if (selections.heading[0] != '\0') {
        std::printf("   File Heading: \"%s\"\n", selections.heading);
    }
    std::printf("\n");
}

void reportStatistics(const PassTotals& writing, std::uint64_t samplesToSend) {
    std::puts("\nFinished");
    std::printf("   Blocks read: %lld   \n", static_cast<long long>(writing.blockCount));
    std::printf("   Samples read: %lld   \n", static_cast<long long>(writing.samplesRead));
    std::printf("   Samples per channel: %lld  \n",
                static_cast<long long>(writing.samplesRead / headerNumChannels()));
    std::printf("   Samples sent to output file: %llu\n",
                static_cast<unsigned long long>(samplesToSend));
    std::printf("\n");
}

constexpr std::uint64_t kMostSamplesToSend = 4294967295U;  // what the header line can count

bool countFitsHeaderLine(std::uint64_t samplesToSend) {
    if (samplesToSend <= kMostSamplesToSend) {
        return true;
    }
    std::printf("ERROR -- %llu samples selected, more than the %llu a sample text file can count\n",
                static_cast<unsigned long long>(samplesToSend),
                static_cast<unsigned long long>(kMostSamplesToSend));
    return false;
}

// A recording that grows, shrinks or changes between the passes leaves a
// header line whose count the sample lines do not match.
bool writtenAsCounted(const RunState& run) {
    if (run.samplesWritten == run.samplesToSend) {
        return true;
    }
    std::printf("ERROR -- Recording changed during the run: %llu samples counted, %llu written\n",
                static_cast<unsigned long long>(run.samplesToSend),
                static_cast<unsigned long long>(run.samplesWritten));
    return false;
}

// Both passes over the data blocks, with the repositioning between them.
int runPasses(RunState& run) {
    PassTotals totals;
    if (runPass(run, PassKind::counting, totals) != 0 || !countFitsHeaderLine(run.samplesToSend)) {
        return 1;
    }
    std::puts("Resetting fseek");
    if (std::fseek(run.recording, kFirstBlockOffset, SEEK_SET) != 0) {
        std::printf("Can't reposition input file: %s\n", std::strerror(errno));
        return 1;
    }
    if (runPass(run, PassKind::writing, totals) != 0) {
        return 1;
    }
    if (run.output.file && !closeSampleText(run.output) && reportWriteFailure(run.output)) {
        return 1;
    }
    if (!writtenAsCounted(run)) {
        return 1;
    }
    reportStatistics(totals, run.samplesToSend);
    return 0;
}

}  // namespace

int runConverter(int argc, char** argv) {
    UserSelections selections;
    if (parseCommandLine(argc, argv, selections) != 0) {
        usage();
        return 1;
    }
    const char* outputPath = argv[argc - 1];
    const RecordingFile recording = openRecording(argv[optind], outputPath, selections);
    if (!recording) {
        return 1;
    }
    BlockBuffers buffers;
    if (allocatemem(buffers) != 0) {
        std::puts("Error allocating memory");
        return 1;
    }
    reportSelections(selections);
    RunState run{selections, recording.get(), buffers, outputPath, 0, 0, {}};
    return runPasses(run);
}
