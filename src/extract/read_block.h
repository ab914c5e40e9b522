#pragma once

#include <cstdint>

#include "rec2txt/block_reader.h"

// The converter's reading of data blocks, through the recording library's
// reader, which puts them in the run's block buffers.

// Reads the next data block. Returns 0 with decodedCount set to the number
// of samples the payload holds; -1, silently, when no whole info block is
// left (the end of the data); 1 after reporting a block that cannot be read
// or does not fit the block buffers, or a read that failed
// (input.failure() then tells which).
int readBlock(rec2txt::BlockReader& input, std::int32_t& decodedCount);

// readBlock in two steps, for callers that decide from the info block and
// the flags alone whether they need the payload's bytes. After a result of
// 0 from readBlockHead, exactly one of readPayload and skipPayload follows;
// each returns 0, or 1 after reporting a payload the file does not hold.
int readBlockHead(rec2txt::BlockReader& input, std::int32_t& decodedCount);
int readPayload(rec2txt::BlockReader& input);
int skipPayload(rec2txt::BlockReader& input);
