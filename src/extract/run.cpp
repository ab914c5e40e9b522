#include "extract/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "extract/header_phase.h"
#include "extract/passes.h"
#include "extract/thread_count.h"

namespace {

// A start or end time of 0 means that none was chosen, so its line is left out.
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
    // Whole-number division drops a remainder: 10 samples over 3 channels print as 3.
    std::printf("   Samples per channel: %lld  \n",
                static_cast<long long>(writing.samplesRead / headerFields.numChannels));
    std::printf("   Samples sent to output file: %llu\n",
                static_cast<unsigned long long>(samplesToSend));
    std::printf("\n");
}

// The header line takes a 32-bit count, while the total is kept in 64 bits. One sample more,
// 4294967296, would wrap to 0 there, so it is refused before the output is opened.
constexpr std::uint64_t kMostSamplesToSend = 4294967295U;  // what the header line can count

rec2txt::Status countFitsHeaderLine(std::uint64_t samplesToSend) {
    if (samplesToSend <= kMostSamplesToSend) {
        return {};
    }
    std::printf("ERROR -- %llu samples selected, more than the %llu a sample text file can count\n",
                static_cast<unsigned long long>(samplesToSend),
                static_cast<unsigned long long>(kMostSamplesToSend));
    return rec2txt::failed(rec2txt::Error::countTooLarge);
}

// A recording that grows, shrinks or changes between the passes leaves a
// header line whose count the sample lines do not match.
rec2txt::Status writtenAsCounted(const RunState& run) {
    if (run.samplesWritten == run.samplesToSend) {
        return {};
    }
    std::printf("ERROR -- Recording changed during the run: %llu samples counted, %llu written\n",
                static_cast<unsigned long long>(run.samplesToSend),
                static_cast<unsigned long long>(run.samplesWritten));
    return rec2txt::failed(rec2txt::Error::recordingChanged);
}

// The writing pass can only start again from the first data block where the
// recording can be read from there again.
rec2txt::Status reposition(const rec2txt::Recording& recording) {
    const rec2txt::Status status = recording.canReadFrom(rec2txt::kFirstBlockOffset);
    if (!status.ok()) {
        std::printf("Can't reposition input file: %s\n", std::strerror(status.systemError));
    }
    return status;
}

rec2txt::Status closeOutput(SampleText& output) {
    // No file is open when the writing pass never reached its start block; that counts as success.
    if (!output.file) {
        return {};
    }
    const rec2txt::Status closed = closeSampleText(output);
    if (!closed.ok()) {
        reportWriteFailure(closed);
    }
    return closed;
}

// Both passes over the data blocks, with the repositioning between them.
// Each step that fails has reported why.
rec2txt::Status runPasses(RunState& run, PassTotals& totals) {
    rec2txt::Status status = runCountingPass(run, totals);
    if (status.ok()) {
        status = countFitsHeaderLine(run.samplesToSend);
    }
    // Nothing has been opened for output yet, so there is nothing to abandon.
    if (!status.ok()) {
        return status;
    }
    std::puts("Resetting fseek");
    status = reposition(run.recording);
    if (status.ok()) {
        status = runWritingPass(run, totals);
    }
    // Buffered lines and the final header line reach the file only in this close, so a full disk
    // may first show up here.
    if (status.ok()) {
        status = closeOutput(run.output);
    }
    // Harmless after a failed close or reposition, since the file handle is then empty.
    if (!status.ok()) {
        abandonSampleText(run.output);
        return status;
    }
    // Compared after the close, so a mismatch such as 1000 counted and 990 written gives status 1
    // but leaves the finished file in place.
    return writtenAsCounted(run);
}

int convert(int argc, char** argv) {
    UserSelections selections;
    if (parseCommandLine(argc, argv, selections) != 0) {
        usage();
        return 1;
    }
    const char* outputPath = argv[argc - 1];
    const std::optional<rec2txt::Recording> recording =
        openRecording(argv[optind], outputPath, selections);
    if (!recording) {
        return 1;
    }
    BlockBuffers buffers;
    if (allocatemem(buffers) != 0) {
        std::puts("Error allocating memory");
        return 1;
    }
    reportSelections(selections);
    RunState run{selections, *recording, buffers, outputPath, threadsFromEnvironment(),
                 0,          0,          {},      {}};
    PassTotals totals;
    const rec2txt::Status status = runPasses(run, totals);
    if (!status.ok()) {
        return 1;
    }
    reportStatistics(totals, run.samplesToSend);
    return 0;
}

}  // namespace

int runConverter(int argc, char** argv) {
    // Memory the run cannot do without, wherever it was asked for, ends
    // the run as a failed allocation of its buffers does.
    try {
        return convert(argc, argv);
    } catch (const std::bad_alloc&) {
        std::puts("Error allocating memory");
        return 1;
    }
}
