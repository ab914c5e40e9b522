#pragma once

#include <cstdint>
#include <cstdio>

#include "recording/block_buffers.h"

// The info block fields the passes use.
std::uint32_t blockTickOf(const BlockBuffers& buffers);
std::int32_t payloadLengthOf(const BlockBuffers& buffers);  // blockSize - flagLen - 24

// The message of a read of the recording that failed (not one that met the
// end of the file), with the system's reason.
void reportReadError(int error);

// Reads the next data block into the info block, flag array and payload
// buffers. Returns 0 with decodedCount set to the number of samples the
// payload holds; -1, silently, when no whole info block is left (the end of
// the data); 1 after reporting a block that cannot be read or does not fit
// the block buffers, or a read that failed, which leaves ferror(input) set.
int readBlock(std::FILE* input, BlockBuffers& buffers, std::int32_t& decodedCount);

// readBlock in two steps, for callers that decide from the info block and
// the flags alone whether they need the payload's bytes. After a result of
// 0 from readBlockHead, exactly one of readPayload and skipPayload follows;
// each returns 0, or 1 after reporting a payload the file does not hold.
int readBlockHead(std::FILE* input, BlockBuffers& buffers, std::int32_t& decodedCount);
int readPayload(std::FILE* input, BlockBuffers& buffers);
int skipPayload(std::FILE* input, BlockBuffers& buffers);
