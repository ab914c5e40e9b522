#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/error.h"
#include "rec2txt/header.h"
#include "rec2txt/timeline.h"
#include "rectool/block_walk.h"

// What `info` finds in one recording, ready for any report.

namespace rectool {

enum class Finding : std::uint8_t { none = 0, partial = 2, unreadable = 1 };

struct Seam {
    std::uint64_t afterBlock = 0;
    std::uint64_t beforeBlock = 0;
    UnixMs start = 0;  // gap: the first missing instant; overlap: the later block's start
    std::int64_t durationMs = 0;
    std::int64_t samples = 0;  // missing, or overlapping
};

struct DateDisagreement {
    std::uint64_t block = 0;
    std::uint32_t blockDate = 0;
    UnixMs fullTime = 0;
};

struct MidnightCrossing {
    std::uint64_t block = 0;  // the block that holds the first sample of the new day
    UnixMs midnight = 0;
};

// Consecutive blocks that share a state.
struct BlockRun {
    std::uint64_t firstBlock = 0;
    std::uint64_t lastBlock = 0;
    UnixMs start = 0;
    UnixMs end = 0;  // one sample interval after the last sample
};

struct AlarmRun : BlockRun {
    std::int32_t channel = 0;
};

enum class StatusState : std::uint8_t { bit0, bit1, clear };
[[nodiscard]] const char* stateName(StatusState state);
[[nodiscard]] StatusState stateOf(std::uint16_t statusFlags);

struct StatusRun : BlockRun {
    StatusState state = StatusState::clear;
};

struct ChannelFigures {
    std::int32_t channel = 0;
    std::uint64_t samples = 0;
    std::int16_t min = 0;
    std::int16_t max = 0;
    std::int64_t sum = 0;
    std::uint64_t sumOfSquares = 0;
    std::uint64_t fullScale = 0;

    [[nodiscard]] double mean() const;
    [[nodiscard]] double rms() const;
};

// A header field that disagrees with the data.
struct HeaderCheck {
    std::string field;
    std::string header;
    std::string data;
};

struct BlockLine {
    std::uint64_t block = 0;
    std::uint64_t offset = 0;
    std::int32_t size = 0;
    std::uint32_t blockDate = 0;
    std::uint32_t blockTick = 0;
    UnixMs start = 0;
    std::int32_t samplesPerChannel = 0;
    std::uint16_t statusFlags = 0;
    std::array<std::uint8_t, 8> alarms{};
};

// The channels of a block in alarm, as "2,3"; empty for none.
[[nodiscard]] std::string alarmList(const BlockLine& block, std::int32_t channels);

struct Summary {
    std::string path;
    rec2txt::Status openFailure;  // the recording could not be opened or its header read
    std::optional<rec2txt::FileHeader> header;
    std::vector<rec2txt::Error> headerProblems;
    bool withSamples = true;

    std::uint64_t blocksFound = 0;
    std::optional<UnixMs> firstSample;
    std::optional<UnixMs> lastSample;
    std::uint64_t samplesPerChannel = 0;
    std::uint64_t trailingBytes = 0;
    std::uint64_t fileSize = 0;
    std::optional<std::int32_t> lastBlockSize;
    std::optional<std::uint64_t> lastBlockOffset;
    std::optional<UnixMs> lastBlockStart;
    rec2txt::Status readFailure;

    std::vector<Seam> gaps;
    std::vector<Seam> overlaps;
    std::vector<Damage> damage;
    std::vector<DateDisagreement> dateDisagreements;
    std::vector<MidnightCrossing> midnights;
    std::vector<AlarmRun> alarms;
    std::vector<StatusRun> statusRuns;
    std::vector<ChannelFigures> channels;
    std::vector<HeaderCheck> headerChecks;
    std::vector<BlockLine> blocks;  // every good block, in file order

    [[nodiscard]] bool readable() const { return header.has_value() && headerProblems.empty(); }
    [[nodiscard]] Finding finding() const;
};

struct SummaryOptions {
    bool withSamples = true;
    bool keepBlocks = false;  // fill Summary::blocks
    unsigned threads = 1;     // that decode blocks for the figures; 0: one per CPU
};

// Opens the recording at path and reads it through once.
[[nodiscard]] Summary summarize(const std::string& path, const SummaryOptions& options);

// 1 over 2 over 0.
[[nodiscard]] int worstStatus(int a, int b);

}  // namespace rectool
