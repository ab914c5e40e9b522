#include "recording/header.h"

#include <cstdio>
#include <limits>

#include <cerrno>

#include "cli/time_text.h"
#include "recording/block_reader.h"

HeaderBytes hdrBlock{};
std::int32_t msPerSample = 0;
std::int32_t flagLen = 0;

namespace {

// The block buffers are samplesPerSecond × 120 bytes, sized in signed 32 bits.
constexpr std::size_t kRecordingBufferSize = 16384;

constexpr std::int32_t kMaxSamplesPerSecond =
    std::numeric_limits<std::int32_t>::max() / kPayloadBytesPerSecond;

std::int32_t headerInt(std::size_t offset) {
    return readLeInt32(hdrBlock.data() + offset);
}

std::uint32_t headerWord(std::size_t offset) {
    return readLe32(hdrBlock.data() + offset);
}

// Refuses a header whose fields the block buffers and the window arithmetic
// cannot work with; names the field and its value.
bool headerFieldsUsable() {
    if (headerSampleRate() < kMinSampleRate || headerSampleRate() > kMaxSampleRate) {
        std::printf("Bad Header -- Sample Rate %d is outside 1 through %d\n", headerSampleRate(),
                    kMaxSampleRate);
        return false;
    }
    if (headerSamplesPerSecond() < 1 || headerSamplesPerSecond() > kMaxSamplesPerSecond) {
        std::printf("Bad Header -- Total Samples per Second %d is outside 1 through %d\n",
                    headerSamplesPerSecond(), kMaxSamplesPerSecond);
        return false;
    }
    if (headerNumChannels() > kMaxChannels) {
        std::printf("Bad Header -- Number of Channels %d is above %d\n", headerNumChannels(),
                    kMaxChannels);
        return false;
    }
    return true;
}

// A directory opens for reading but gives no bytes: like a short file, it
// holds no header. Any other failed read is reported as the read error it is.
void reportShortHeader(int readError) {
    if (readError != 0 && readError != EISDIR) {
        reportReadError(readError);
    } else {
        std::puts("Header Read Error");
    }
}

}  // namespace

std::int32_t headerSampleRate() {
    return headerInt(kSampleRateOffset);
}
std::int32_t headerSamplesPerSecond() {
    return headerInt(kSamplesPerSecondOffset);
}
std::int32_t headerNumChannels() {
    return headerInt(kNumChannelsOffset);
}

int testHeader(const HeaderBytes& header) {
    return header[kHeaderCheckOffset] == 1 ? 1 : 0;
}

void displayHeader(const char* fileName) {
    char firstTime[40];
    char lastTime[40];
    makeTimeStr(headerInt(kFirstBlockTimeOffset), firstTime);
    makeTimeStr(headerInt(kLastBlockTimeOffset), lastTime);
    std::printf("\n");
    std::printf("Header information from input file:   %s\n", fileName);
    std::printf("   Number of Channels: %d\n", headerNumChannels());
    std::printf("   Sample Rate: %d\n", headerSampleRate());
    std::printf("   Total Samples per Second: %d\n", headerSamplesPerSecond());
    std::printf("   Number of Data Blocks: %d\n", headerInt(kNumBlocksOffset));
    std::printf("   Last Block Size: %d bytes   Last File Offset %lu bytes\n",
                headerInt(kLastBlockSizeOffset),
                static_cast<unsigned long>(headerWord(kLastFileOffsetOffset)));
    std::printf("   First Block Start Time: %s\n", firstTime);
    std::printf("   Last Block Start Time: %s\n\n", lastTime);
}

RecordingFile openRecording(const char* fileName, const char* outputName,
                            const UserSelections& selections) {
    RecordingFile recording;
    recording.file.reset(std::fopen(fileName, "rb"));
    if (!recording) {
        std::puts("Can't open input file");
        return {};
    }
    recording.buffer = std::make_unique_for_overwrite<char[]>(kRecordingBufferSize);
    std::setvbuf(recording.get(), recording.buffer.get(), _IOFBF, kRecordingBufferSize);
    // Writing the sample text file over the recording would destroy it.
    if (isSameFile(fileno(recording.get()), outputName)) {
        std::fputs("ERROR -- Output file is the input file\n", stderr);
        return {};
    }
    errno = 0;
    if (std::fread(hdrBlock.data(), 1, hdrBlock.size(), recording.get()) != hdrBlock.size()) {
        const int readError = errno != 0 ? errno : EIO;
        reportShortHeader(std::ferror(recording.get()) != 0 ? readError : 0);
        return {};
    }
    if (testHeader(hdrBlock) == 0) {
        std::puts("Bad Header Check");
        return {};
    }
    if (!headerFieldsUsable()) {
        return {};
    }
    if (selections.channel > headerNumChannels()) {
        std::fprintf(stderr,
                     "Channel number invalid or not specified. Must be 1 through %d for this "
                     "file.\n",
                     headerNumChannels());
        return {};
    }
    displayHeader(fileName);
    msPerSample = 1000 / headerSampleRate();
    flagLen = headerSamplesPerSecond() * kBlockSeconds / 8 + 1;
    return recording;
}
