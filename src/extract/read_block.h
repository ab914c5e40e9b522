#pragma once

#include <cstdint>

#include "rec2txt/block_reader.h"

// The converter's reading of one data block, through the recording
// library's reader, which puts it in the run's block buffers.

// Reads the next data block. Returns 0 with decodedCount set to the number
// of samples the payload holds; -1, silently, when no whole info block is
// left (the end of the data); 1 after reporting a block that cannot be read
// or does not fit the block buffers, or a read that failed
// (input.failure() then tells which).
int readBlock(rec2txt::BlockReader& input, std::int32_t& decodedCount);
