#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "cli/command_line.h"
#include "rec2txt/header.h"
#include "rec2txt/recording.h"

using HeaderBytes = std::array<std::uint8_t, rec2txt::kHeaderSize>;

// Written once by the header phase, only read afterwards.
extern HeaderBytes hdrBlock;
extern rec2txt::FileHeader headerFields;  // the fields of hdrBlock
extern std::int32_t msPerSample;          // 1000 / sampleRate
extern std::int32_t flagLen;              // bytes of every block's flag array

// 1 when the header carries the format mark, 0 otherwise.
int testHeader(const HeaderBytes& header);

// Prints the header report of hdrBlock for the recording named fileName.
void displayHeader(const char* fileName);

// Opens the recording, reads and tests its file header and the chosen channel,
// prints the header report and sets msPerSample and flagLen. Returns the
// recording, or nothing after reporting why the run cannot go on.
[[nodiscard]] std::optional<rec2txt::Recording> openRecording(const char* fileName,
                                                              const char* outputName,
                                                              const UserSelections& selections);
