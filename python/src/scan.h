#pragma once

#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <optional>
#include <vector>

// One walk over a recording's info blocks and flag arrays: what each readable
// block holds and where it lies on the time line, what could not be read,
// and how the data ends. Payloads are passed over, not read.

namespace rectool {

struct ScannedBlock {
    rec2txt::BlockInfo info{};
    rec2txt::UnixMs start = 0;  // full time of the first sample
    // How the block follows the last block before it that holds samples;
    // continuous for the first such block and for a block without samples.
    rec2txt::Continuity continuity{};
    // Index in the scan of that block; none: no block with samples came before.
    std::optional<std::size_t> previous;
    bool afterDamage = false;  // damage lies between that block and this one

    [[nodiscard]] rec2txt::UnixMs lastSample(std::int32_t msPerSample) const {
        return start + std::int64_t{info.samplesPerChannel - 1} * msPerSample;
    }
};

// A block that could not be read, and where reading went on after it.
struct Damage {
    std::uint64_t block = 0;   // its number, counted from 1 in file order
    std::uint64_t offset = 0;  // where it begins
    rec2txt::Error reason = rec2txt::Error::none;
    std::optional<std::uint64_t> resumeOffset;  // none: no plausible block after it
    std::uint64_t skippedBytes = 0;             // from offset to where reading went on
};

struct Scan {
    std::vector<ScannedBlock> blocks;  // the readable ones, in file order
    std::vector<Damage> damage;
    std::uint64_t trailingBytes = 0;  // of an info block cut by the end of the file
};

// Fails only where the file cannot be read at all: readFailed,
// cannotReposition, outOfMemory or a header problem. Damage is a finding.
[[nodiscard]] rec2txt::Result<Scan> scanRecording(const rec2txt::Recording& recording);

}  // namespace rectool
