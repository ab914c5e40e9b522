// Finding the next plausible block after damage.

#include "rec2txt/resync.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// The date counts whole seconds and the tick counts milliseconds of the day. Both name the same
// instant, so the blocks built from them have dates and ticks that agree unless a case changes the
// tick.
constexpr std::uint32_t kDate = 1'764'583'200;  // 2025-12-01 10:00:00 UTC
constexpr std::uint32_t kTick = 36'000'000;     // 10:00:00.000

struct Layout {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> offsets;  // of each block
};

// One channel at 100 per second: five blocks a second apart, one byte a
// sample. Block 3 gets a payload of check ids that is nothing like a block.
Layout fiveBlocks(std::uint32_t fourthTick = kTick + 3000) {
    HeaderFields header;
    header.numChannels = 1;
    header.samplesPerSecond = 100;
    RecordingWriter writer(header);
    Layout layout;
    for (std::uint32_t k = 0; k < 5; ++k) {
        // Taken before the block is written, the size so far is the offset at which this block
        // will start.
        layout.offsets.push_back(writer.contents().size());
        RawBlock block;
        // Only the tick of index 3 can be changed; its date stays at 10:00:03. A fourthTick of
        // kTick makes it claim 10:00:00, a second before index 1.
        block.blockTick = k == 3 ? fourthTick : kTick + 1000 * k;
        block.blockDate = kDate + k;
        block.payload.assign(100, 7);
        if (k == 2) {
            // The 50 pairs fill all 100 bytes, so a search that took a check id alone for a block
            // would stop inside this payload and never reach index 3.
            for (std::size_t b = 0; b + 1 < block.payload.size(); b += 2) {
                block.payload[b] = 0x5A;
                block.payload[b + 1] = 0xA5;
            }
        }
        writer.raw(block);
    }
    layout.bytes = writer.contents();
    return layout;
}

struct ResyncCase {
    const char* name;
    std::uint32_t fourthTick;
    // Counted from previousStart at 10:00:01: index 3 lies 2000 ms ahead and index 4 lies 3000 ms
    // ahead, so 1500 shuts out both and a day lets both in.
    std::int64_t maxJumpMs;
    std::optional<int> found;  // index of the block found
};

TEST(FindNextBlock, PassesOverDamageToTheNextBlockThatFitsTheOnesBefore) {
    const ResyncCase cases[] = {
        {"the block after the damage", kTick + 3000, rec2txt::kMsPerDay, 3},
        {"not one that goes back in time", kTick, rec2txt::kMsPerDay, 4},
        {"not one too far ahead", kTick + 3000, 1500, std::nullopt},
    };
    TempDir dir;
    for (const ResyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout = fiveBlocks(c.fourthTick);
        writeFile(dir.file("in.rec"), layout.bytes);
        const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
        ASSERT_TRUE(recording.ok());
        rec2txt::ResyncContext context;
        // Index 1 is the last block before the damaged one, so its start is what a candidate must
        // fit.
        context.previousStart = rec2txt::blockFullTime(kDate + 1, kTick + 1000);
        context.maxJumpMs = c.maxJumpMs;
        // From just inside the damaged block, as after a failed read of it.
        const auto next = rec2txt::findNextBlock(*recording, layout.offsets[2] + 1, context);
        ASSERT_TRUE(next.ok());
        // Stays empty for nullopt: finding nothing is a successful result without a value, not an
        // error.
        std::optional<rec2txt::ResyncPoint> expected;
        if (c.found) {
            const auto k = static_cast<std::uint32_t>(*c.found);
            expected = rec2txt::ResyncPoint{
                layout.offsets[k],
                rec2txt::blockFullTime(kDate + k, k == 3 ? c.fourthTick : kTick + 1000 * k)};
        }
        EXPECT_EQ(*next, expected);
    }
}

TEST(FindNextBlock, FindsNothingInTheLastBlockOrPastTheEnd) {
    TempDir dir;
    const Layout layout = fiveBlocks();
    writeFile(dir.file("in.rec"), layout.bytes);
    const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
    ASSERT_TRUE(recording.ok());
    // One start inside the last block, one exactly at the end of the file and one well beyond it.
    // A start past the end must still give an ok result with no value.
    for (const std::uint64_t from : {layout.offsets[4] + 1, std::uint64_t{layout.bytes.size()},
                                     std::uint64_t{layout.bytes.size()} + 1000}) {
        const auto next = rec2txt::findNextBlock(*recording, from, {});
        ASSERT_TRUE(next.ok());
        EXPECT_FALSE(next->has_value()) << from;
    }
}

TEST(FindNextBlock, TakesNoBlockThatRunsPastTheEndOfTheFile) {
    TempDir dir;
    const Layout layout = fiveBlocks();
    // Cut inside the last block's payload: past the damage, only block 4
    // lies whole in the file.
    std::vector<std::uint8_t> cut(layout.bytes.begin(), layout.bytes.end() - 1);
    writeFile(dir.file("in.rec"), cut);
    const auto recording = rec2txt::Recording::open(dir.file("in.rec"));
    ASSERT_TRUE(recording.ok());
    const auto fourth = rec2txt::findNextBlock(*recording, layout.offsets[2] + 1, {});
    ASSERT_TRUE(fourth.ok() && fourth->has_value());
    EXPECT_EQ((*fourth)->offset, layout.offsets[3]);
    // Starting inside index 3 leaves only the cut block ahead. It lacks just one byte of payload,
    // so a complete block header is not enough to be found.
    const auto fifth = rec2txt::findNextBlock(*recording, layout.offsets[3] + 1, {});
    ASSERT_TRUE(fifth.ok());
    EXPECT_FALSE(fifth->has_value());
}

}  // namespace
