#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "recording/block_buffers.h"
#include "recording/file_handle.h"

// The sample text file: a heading line, a header line and one sample per
// line, each line ending in CR LF. Lines are gathered in one large buffer and
// written front to back.
struct SampleText {
    FileHandle file;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    int error = 0;  // errno of the first write that failed; nothing is written after it
};

// Creates (or empties) the file at path, refusing the file that recordingFd
// has open. Returns false after reporting why it cannot be written.
bool openSampleText(SampleText& output, const char* path, int recordingFd);

void writeHeading(SampleText& output, const char* heading);

// The header line: count, format descriptor, interval, minute and seconds of
// the first sample. Returns the number of characters.
int sendHeader(SampleText& output, std::uint32_t count, std::int32_t startMinute,
               std::int32_t startMsInMinute);

// One line per sample of the channel's array, firstIndex to lastIndex.
// Returns the number of lines.
std::int32_t feedToOutput(SampleText& output, const ChannelSlots& userData, std::int32_t firstIndex,
                          std::int32_t lastIndex, std::int32_t channel);

// Prints the failure of the first write that failed, if any; true when one did.
bool reportWriteFailure(const SampleText& output);

// Writes what is gathered, then closes the file. False when any write or
// the close failed; output.error then tells why.
bool closeSampleText(SampleText& output);
