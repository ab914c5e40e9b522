#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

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

// Opens the recording, reads and tests its file header and the chosen channel,
// prints the header report and sets msPerSample and flagLen. Returns the
// recording positioned at its first data block, or no file after reporting
// why the run cannot go on.
FileHandle openRecording(const char* fileName, const char* outputName,
                         const UserSelections& selections);
