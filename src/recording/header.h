#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "cli/command_line.h"
#include "recording/file_handle.h"
#include "recording/format.h"

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

// Written once by the header phase, only read afterwards.
extern HeaderBytes hdrBlock;
extern std::int32_t msPerSample;  // 1000 / sampleRate
extern std::int32_t flagLen;      // bytes of every block's flag array

// The file header fields, read from hdrBlock.
std::int32_t headerSampleRate();
std::int32_t headerSamplesPerSecond();
std::int32_t headerNumChannels();

// 1 when the header carries the format mark, 0 otherwise.
int testHeader(const HeaderBytes& header);

// Prints the header report of hdrBlock for the recording named fileName.
void displayHeader(const char* fileName);

// The open recording. Its stream reads through a buffer large enough for an
// info block and a full-rate flag array, so that passing over a payload
// costs one read and one seek.
struct RecordingFile {
    std::unique_ptr<char[]> buffer;
    FileHandle file;  // declared last: closed before its buffer goes

    std::FILE* get() const { return file.get(); }
    explicit operator bool() const { return file != nullptr; }
};

// Opens the recording, reads and tests its file header and the chosen channel,
// prints the header report and sets msPerSample and flagLen. Returns the
// recording positioned at its first data block, or no file after reporting
// why the run cannot go on.
RecordingFile openRecording(const char* fileName, const char* outputName,
                            const UserSelections& selections);
