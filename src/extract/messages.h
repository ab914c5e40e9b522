#pragma once

#include "rec2txt/block_reader.h"
#include "rec2txt/error.h"

// The converter's messages for what the recording library reports.

// A read of the recording that failed, with the system's reason.
void reportReadError(int systemError);

// Why a data block cannot be read: one of the block messages, or the read
// error. The pass adds its own line only after a block message.
void reportBlockFailure(const rec2txt::Status& failure, const rec2txt::BlockInfo& block);
