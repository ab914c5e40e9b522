#pragma once

#include "rec2txt/export.h"

#include <cstdint>
#include <optional>

#include "rec2txt/recording.h"
#include "rec2txt/result.h"
#include "rec2txt/timeline.h"

namespace rec2txt {

// What the blocks before a damaged stretch say about the block after it.
struct ResyncContext {
    // Full time of the last good block's first sample; none when no good
    // block came before.
    std::optional<UnixMs> previousStart;
    // How far past previousStart a block may begin and still be taken as the
    // next one.
    std::int64_t maxJumpMs = kMsPerDay;
};

// Where reading can go on after damage.
struct ResyncPoint {
    std::uint64_t offset = 0;  // of the block's info block
    UnixMs start = 0;          // its full time
    friend bool operator==(const ResyncPoint&, const ResyncPoint&) = default;
};

// Looks forward from offset `from` for the next plausible data block after
// damage: an info block with its check id, a time of day within a day, a
// blockSize that fits the header's buffers, flags whose samples fit them, a
// full time after previousStart and within maxJumpMs of it, and, right after
// it, either the end of the file or another check id; a block that runs
// past the end of the file is not taken. Returns it, or nothing when no
// such block is left. The memory it needs does not grow with the header's
// flagLen. Fails with readFailed, or cannotReposition on a pipe.
[[nodiscard]] REC2TXT_EXPORT Result<std::optional<ResyncPoint>> findNextBlock(
    const Recording& recording, std::uint64_t from, const ResyncContext& context);

}  // namespace rec2txt
