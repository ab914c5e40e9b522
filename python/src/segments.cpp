#include "segments.h"

#include <optional>

namespace rectool {

namespace {

// Whether a block goes on the stretch that the block at index `last` ended.
bool continuesFrom(const ScannedBlock& block, std::optional<std::size_t> last) {
    return last && block.previous == last && !block.afterDamage &&
           block.continuity.seam == rec2txt::Seam::continuous;
}

}  // namespace

std::vector<SegmentPlan> planSegments(const Scan& scan, const rec2txt::TimeWindow& window,
                                      std::int32_t msPerSample) {
    std::vector<SegmentPlan> segments;
    std::optional<std::size_t> lastTaken;  // the block that ends the open stretch
    for (std::size_t i = 0; i < scan.blocks.size(); ++i) {
        const ScannedBlock& block = scan.blocks[i];
        if (block.info.samplesPerChannel == 0) {
            continue;  // no samples: neither ends nor continues a stretch
        }
        const rec2txt::SampleRange range = rec2txt::samplesInWindow(
            window, block.start, block.info.samplesPerChannel, msPerSample);
        if (range.count == 0) {
            lastTaken.reset();
            continue;
        }
        if (!continuesFrom(block, lastTaken)) {
            segments.emplace_back();
        }
        SegmentPlan& segment = segments.back();
        segment.parts.push_back({i, range, segment.rows});
        segment.rows += range.count;
        lastTaken = i;
    }
    return segments;
}

}  // namespace rectool
