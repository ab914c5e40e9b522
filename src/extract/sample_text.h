#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "extract/block_buffers.h"
#include "extract/file_handle.h"
#include "rec2txt/error.h"

// The sample text file: a heading line, a header line and one sample per
// line, each line ending in CR LF. Lines are gathered in one large buffer and
// written front to back. In a regular file the header line goes in last,
// over a blank line of its length, once everything after it is written.
struct SampleText {
    FileHandle file;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;  // of the buffer
    std::size_t used = 0;
    std::uint64_t offset = 0;  // bytes written to the file
    bool headerLast = false;   // a regular file
    std::string headerLine;    // to go in last at headerOffset
    std::uint64_t headerOffset = 0;
    int error = 0;  // errno of the first write that failed; nothing is written after it
};

// Creates (or empties) the file at path, refusing the file that recordingFd
// has open. Fails, after reporting why, with outOfMemory (before the file is
// made), outputIsRecording or cannotOpen.
[[nodiscard]] rec2txt::Status openSampleText(SampleText& output, const char* path, int recordingFd);

void writeHeading(SampleText& output, const char* heading);

// The header line: count, format descriptor, interval, minute and seconds of
// the first sample. Returns the number of characters.
int sendHeader(SampleText& output, std::uint32_t count, std::int32_t startMinute,
               std::int32_t startMsInMinute);

// One line per sample of the channel's array, firstIndex to lastIndex.
// Returns the number of lines.
std::int32_t feedToOutput(SampleText& output, const ChannelSlots& userData, std::int32_t firstIndex,
                          std::int32_t lastIndex, std::int32_t channel);

// The sample lines of samples into out, which holds 8 bytes a sample.
// Returns the bytes written.
std::size_t formatSampleLines(std::span<const std::int16_t> samples, char* out);

// Appends sample lines as formatSampleLines made them, written out at the
// same lines as feedToOutput would write the same samples.
void appendSampleLines(SampleText& output, std::span<const char> text);

// writeFailed with the reason of the first write that failed, if any did.
[[nodiscard]] rec2txt::Status writeStatus(const SampleText& output);

void reportWriteFailure(const rec2txt::Status& failure);

// writeStatus, after reporting the failure if there is one.
[[nodiscard]] rec2txt::Status reportedWriteStatus(const SampleText& output);

// Writes what is gathered, then closes the file. Fails with writeFailed
// when any write or the close failed.
[[nodiscard]] rec2txt::Status closeSampleText(SampleText& output);

// Closes the file of a run that failed, as written so far, without what is
// gathered; a regular file gets its header line if what was written holds
// its place.
void abandonSampleText(SampleText& output);
