#pragma once

#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <optional>
#include <vector>

// One walk over a recording's info blocks and flag arrays on the library's
// timeline reader, going on past damage: every readable block on the time
// line, the damage, the runs and how the data ends, for the module's
// tables and reads. Payloads are passed over, not read.

namespace recpy {

struct ScannedBlock {
    rec2txt::TimelineBlock block{};
    // Index of the last block before it that holds samples, if any.
    std::optional<std::size_t> previousHeld;
};

struct ScannedDamage {
    rec2txt::Damage damage{};
    std::size_t blocksBefore = 0;  // readable blocks before it
};

struct Scan {
    std::vector<ScannedBlock> blocks;  // the readable ones, in file order
    std::vector<ScannedDamage> damage;
    std::vector<rec2txt::AlarmRun> alarms;  // in the order they began
    std::vector<rec2txt::StatusRun> statusRuns;
    std::uint64_t trailingBytes = 0;
    std::optional<rec2txt::UnixMs> firstBlockStart;
};

// Fails only where the file cannot be read: a failure whose kind is not
// damage, or a header problem. Damage is a finding.
[[nodiscard]] rec2txt::Result<Scan> scanRecording(const rec2txt::Recording& recording);

}  // namespace recpy
