#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rec2txt/block_reader.h"
#include "rec2txt/converter/tick_pass.h"

// The blocks the counting pass took, from its start block on, as it read
// them: the writing pass goes through them again without reading their
// info blocks and flags, and its workers read each block whole and check
// it against the list. The list holds at most kMostListedBlocks, 28 bytes
// each, so that it stays within a few hundred kilobytes on any recording;
// the writing pass reads the blocks after it as the counting pass did.
struct ListedBlock {
    rec2txt::InfoBlock info;
    std::int32_t sampleCount = 0;
};

// Two weeks of one-minute blocks.
inline constexpr std::size_t kMostListedBlocks = std::size_t{1} << 14;

class BlockList {
  public:
    // After a step of the counting pass that took a block.
    void add(const rec2txt::TickPass& pass);

    [[nodiscard]] const rec2txt::TickPlace& start() const { return start_; }
    [[nodiscard]] const std::vector<ListedBlock>& blocks() const { return blocks_; }
    // Every block the counting pass took is listed.
    [[nodiscard]] bool complete() const { return !full_; }

  private:
    rec2txt::TickPlace start_;  // the counting pass before the first listed block
    std::vector<ListedBlock> blocks_;
    bool full_ = false;  // a block was left out: none after it go in
};
