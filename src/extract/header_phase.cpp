#include "extract/header_phase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/time_text.h"
#include "extract/messages.h"
#include "toolkit/same_file.h"

HeaderBytes hdrBlock{};
rec2txt::FileHeader headerFields{};
std::int32_t msPerSample = 0;
std::int32_t flagLen = 0;

namespace {

using rec2txt::Error;

// A directory opens for reading but gives no bytes: like a short file, it
// holds no header. Any other failed read is reported as the read error it is.
void reportHeaderReadFailure(const rec2txt::Status& failure) {
    if (failure.error == Error::readFailed && failure.systemError != EISDIR) {
        reportReadError(failure.systemError);
    } else {
        std::puts("Header Read Error");
    }
}

// Refuses a header whose fields the block buffers and the window arithmetic
// cannot work with; names the field and its value. A header without
// channels is left to the channel test.
bool headerFieldsUsable(const rec2txt::FileHeader& header) {
    for (const Error problem : rec2txt::headerProblems(header)) {
        switch (problem) {
            case Error::sampleRateOutOfRange:
                std::printf("Bad Header -- Sample Rate %d is outside 1 through %d\n",
                            header.sampleRate, rec2txt::kMaxSampleRate);
                return false;
            case Error::samplesPerSecondOutOfRange:
                std::printf("Bad Header -- Total Samples per Second %d is outside 1 through %d\n",
                            header.samplesPerSecond, rec2txt::kMaxSamplesPerSecond);
                return false;
            case Error::tooManyChannels:
                std::printf("Bad Header -- Number of Channels %d is above %d\n", header.numChannels,
                            rec2txt::kMaxChannels);
                return false;
            default:  // the format mark is tested before; no channels after
                break;
        }
    }
    return true;
}

bool channelInRecording(const UserSelections& selections, const rec2txt::FileHeader& header) {
    if (selections.channel <= header.numChannels) {
        return true;
    }
    std::fprintf(stderr,
                 "Channel number invalid or not specified. Must be 1 through %d for this "
                 "file.\n",
                 header.numChannels);
    return false;
}

// Opens the file and refuses an output that is the recording itself, before
// anything of the recording is read.
int openUnlessOutput(const char* fileName, const char* outputName) {
    const int fd = open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::puts("Can't open input file");
        return -1;
    }
    // Writing the sample text file over the recording would destroy it.
    if (toolkit::isSameFile(fd, outputName)) {
        std::fputs("ERROR -- Output file is the input file\n", stderr);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int testHeader(const HeaderBytes& header) {
    return header[0] == 1 ? 1 : 0;
}

void displayHeader(const char* fileName) {
    char firstTime[40];
    char lastTime[40];
    makeTimeStr(static_cast<std::int32_t>(headerFields.firstBlockTime), firstTime);
    makeTimeStr(static_cast<std::int32_t>(headerFields.lastBlockTime), lastTime);
    std::printf("\n");
    std::printf("Header information from input file:   %s\n", fileName);
    std::printf("   Number of Channels: %d\n", headerFields.numChannels);
    std::printf("   Sample Rate: %d\n", headerFields.sampleRate);
    std::printf("   Total Samples per Second: %d\n", headerFields.samplesPerSecond);
    std::printf("   Number of Data Blocks: %d\n", headerFields.numBlocks);
    std::printf("   Last Block Size: %d bytes   Last File Offset %lu bytes\n",
                headerFields.lastBlockSize,
                static_cast<unsigned long>(headerFields.lastFileOffset));
    std::printf("   First Block Start Time: %s\n", firstTime);
    std::printf("   Last Block Start Time: %s\n\n", lastTime);
}

std::optional<rec2txt::Recording> openRecording(const char* fileName, const char* outputName,
                                                const UserSelections& selections) {
    const int fd = openUnlessOutput(fileName, outputName);
    if (fd < 0) {
        return std::nullopt;
    }
    rec2txt::Result<rec2txt::Recording> recording = rec2txt::Recording::adopt(fd);
    if (!recording) {
        reportHeaderReadFailure(recording.status());
        return std::nullopt;
    }
    std::ranges::copy(recording->headerBytes(), hdrBlock.begin());
    headerFields = recording->header();
    if (testHeader(hdrBlock) == 0) {
        std::puts("Bad Header Check");
        return std::nullopt;
    }
    if (!headerFieldsUsable(headerFields) || !channelInRecording(selections, headerFields)) {
        return std::nullopt;
    }
    displayHeader(fileName);
    msPerSample = headerFields.msPerSample;
    flagLen = headerFields.flagLen;
    return std::move(*recording);
}
