#include "segments.h"

#include <optional>

namespace recpy {

namespace {

// Whether a block goes on the stretch that the block at index `last` ended.
bool continuesFrom(const ScannedBlock& scanned, std::optional<std::size_t> last) {
    const rec2txt::TimelineBlock& block = scanned.block;
    return last && scanned.previousHeld == last && !block.afterDamage && block.seam &&
           block.seam->seam == rec2txt::Seam::continuous;
}

// The blocks a read takes: without salvage, those before the first damage
// that ends a walk. A block cut by the end of its file ends only that file,
// so that a read of several recordings goes on with the next, as an export does.
std::size_t readableBlocks(const Scan& scan, bool salvage) {
    if (!salvage) {
        for (const ScannedDamage& damage : scan.damage) {
            if (!damage.damage.cut) {
                return damage.blocksBefore;
            }
        }
    }
    return scan.blocks.size();
}

}  // namespace

std::vector<SegmentPlan> planSegments(const Scan& scan, const rec2txt::TimeWindow& window,
                                      std::int32_t msPerSample, bool salvage) {
    const std::size_t readable = readableBlocks(scan, salvage);
    std::vector<SegmentPlan> segments;
    std::optional<std::size_t> lastTaken;  // the block that ends the open stretch
    for (std::size_t i = 0; i < readable; ++i) {
        const rec2txt::TimelineBlock& block = scan.blocks[i].block;
        if (block.samplesPerChannel() == 0) {
            continue;  // no samples: neither ends nor continues a stretch
        }
        const rec2txt::SampleRange range =
            rec2txt::samplesInWindow(window, block.start, block.samplesPerChannel(), msPerSample);
        if (range.count == 0) {
            lastTaken.reset();
            continue;
        }
        if (!continuesFrom(scan.blocks[i], lastTaken)) {
            segments.emplace_back();
        }
        SegmentPlan& segment = segments.back();
        segment.parts.push_back({i, range, segment.rows});
        segment.rows += range.count;
        lastTaken = i;
    }
    return segments;
}

}  // namespace recpy
