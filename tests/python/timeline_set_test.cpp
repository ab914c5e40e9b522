// The Python module's timeline of several recordings in C++: the order of
// the recordings, continuity, damage and runs carried from one into the
// next, and reads that open each in turn.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "segments.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"
#include "timeline_set.h"

namespace {

constexpr std::int32_t kRows = 50;  // half a second at 100 per second
constexpr std::int32_t kMs = 10;

HeaderFields twoChannels() {
    HeaderFields header;
    header.sampleRate = 100;
    header.samplesPerSecond = 200;
    header.numChannels = 2;
    return header;
}

// Blocks at these ticks, the alarm of channel 1 on in each; a negative
// tick marks a damaged block at its absolute value.
std::string save(const TempDir& dir, const std::string& name,
                 const std::vector<std::int64_t>& ticks, std::size_t cut = 0,
                 HeaderFields header = twoChannels()) {
    RecordingWriter writer(header);
    for (const std::int64_t tick : ticks) {
        RawBlock raw;
        raw.blockTick = static_cast<std::uint32_t>(tick < 0 ? -tick : tick);
        raw.checkId = tick < 0 ? 0x1234 : 0xA55A;
        raw.alarms[0] = 1;
        std::vector<std::int16_t> samples(static_cast<std::size_t>(kRows * header.numChannels),
                                          static_cast<std::int16_t>(raw.blockTick / 10));
        encodeSamples(samples, raw.flags, raw.payload);
        writer.raw(raw);
    }
    const std::vector<std::uint8_t> bytes = writer.contents();
    writer.save(dir.file(name), bytes.size() - cut);
    return dir.file(name);
}

std::vector<std::string> pathsOf(const std::vector<recpy::SetMember>& members) {
    std::vector<std::string> paths;
    for (const recpy::SetMember& m : members) {
        paths.push_back(m.path);
    }
    return paths;
}

TEST(ModuleTimelineSet, OrdersByFirstTimeAndCarriesContinuityDamageAndRunsAcross) {
    const TempDir dir;
    // b2 starts with b, ordered after it by name; c follows b2 after a
    // gap, a follows c without one and has damage inside; the empty
    // recording holds no block and comes last.
    const std::string a = save(dir, "a.rec", {2000, -2500, 3000});
    const std::string b = save(dir, "b.rec", {0, 500});
    const std::string c = save(dir, "c.rec", {1000, 1500});
    const std::string empty = save(dir, "empty.rec", {});
    const std::string b2 = save(dir, "b2.rec", {0});
    recpy::SetOpening opening = recpy::openSet({empty, a, c, b2, b}, false);
    ASSERT_FALSE(opening.refusal);
    EXPECT_EQ(pathsOf(opening.members), (std::vector<std::string>{b, b2, c, a, empty}));
    recpy::SetScan set;
    ASSERT_FALSE(recpy::scanSet(opening.members, opening.shape, set));
    EXPECT_EQ(set.blockFile, (std::vector<std::uint32_t>{0, 0, 1, 2, 2, 3, 3}));
    const std::vector<recpy::ScannedBlock>& blocks = set.scan.blocks;
    ASSERT_TRUE(blocks[2].block.seam);
    EXPECT_EQ(blocks[2].block.seam->seam, rec2txt::Seam::overlap);
    EXPECT_EQ(blocks[2].previousHeld, 1U);
    EXPECT_EQ(blocks[3].block.seam->seam, rec2txt::Seam::gap);  // b2's block ends at 500 ms
    EXPECT_EQ(blocks[5].block.seam->seam, rec2txt::Seam::continuous);
    EXPECT_TRUE(blocks[6].block.afterDamage);
    ASSERT_EQ(set.damageFile, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(set.scan.damage[0].blocksBefore, 6U);
    EXPECT_EQ(opening.members[3].blocks, 2U);
    EXPECT_EQ(opening.members[4].blocks, 0U);
    // Channel 1's alarm goes on from b to a's first block, and after the damage anew.
    ASSERT_EQ(set.alarmFiles.size(), 2U);
    EXPECT_EQ(set.alarmFiles[0].first, 0U);
    EXPECT_EQ(set.alarmFiles[0].last, 3U);
    EXPECT_EQ(set.scan.alarms[0].lastBlock, 1U);  // a's own block number
    EXPECT_EQ(set.scan.alarms[1].firstBlock, 3U);
}

TEST(ModuleTimelineSet, ReadsGoOnPastACutBlockButStopAtOtherDamage) {
    const TempDir dir;
    const std::string a = save(dir, "a.rec", {0, 500}, 7);  // its last block cut
    const std::string b = save(dir, "b.rec", {1000, -1500, 2000});
    recpy::SetOpening opening = recpy::openSet({a, b}, false);
    recpy::SetScan set;
    ASSERT_FALSE(recpy::scanSet(opening.members, opening.shape, set));
    ASSERT_EQ(set.scan.damage.size(), 2U);
    EXPECT_TRUE(set.scan.damage[0].damage.cut);
    const auto stopped = recpy::planSegments(set.scan, {}, kMs, false);
    ASSERT_EQ(stopped.size(), 2U);  // a's first block, then b's first after the gap
    EXPECT_EQ(stopped[1].parts.back().block, 1U);
    const auto salvaged = recpy::planSegments(set.scan, {}, kMs, true);
    ASSERT_EQ(salvaged.size(), 3U);

    std::vector<std::int16_t> data(3 * kRows * 2);
    std::vector<std::int64_t> times(3 * kRows);
    std::vector<recpy::DecodeJob> jobs;
    for (std::size_t i = 0; i < 3; ++i) {
        jobs.push_back({&set.scan.blocks[i],
                        {0, kRows},
                        data.data() + i * kRows * 2,
                        times.data() + i * kRows});
    }
    const std::vector<std::int32_t> channels = {2, 1};
    ASSERT_FALSE(
        recpy::decodeSetBlocks(opening.members, opening.shape, jobs, set.blockFile, channels, 2));
    EXPECT_EQ(times[kRows], 1000);
    EXPECT_EQ(data[2 * kRows * 2], 200);  // b's block at 2000 ms
    // A recording that no longer has the timeline's channels.
    HeaderFields three = twoChannels();
    three.numChannels = 3;
    three.samplesPerSecond = 300;
    save(dir, "b.rec", {1000, -1500, 2000}, 0, three);
    const auto failure =
        recpy::decodeSetBlocks(opening.members, opening.shape, jobs, set.blockFile, channels, 2);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->member, 1U);
    EXPECT_EQ(failure->status.error, rec2txt::Error::recordingChanged);
}

TEST(ModuleTimelineSet, RefusesOrLeavesOutWhatCannotBeOnIt) {
    const TempDir dir;
    const std::string a = save(dir, "a.rec", {0});
    const std::string missing = dir.file("missing.rec");
    HeaderFields slow = twoChannels();
    slow.sampleRate = 50;
    slow.samplesPerSecond = 100;
    const std::string other = save(dir, "other.rec", {1000}, 0, slow);
    const recpy::SetOpening refused = recpy::openSet({a, missing}, false);
    ASSERT_TRUE(refused.refusal);
    EXPECT_EQ(refused.refusal->path, missing);
    EXPECT_EQ(refused.refusal->status.error, rec2txt::Error::cannotOpen);
    const recpy::SetOpening leftOut = recpy::openSet({a, missing}, true);
    EXPECT_FALSE(leftOut.refusal);
    ASSERT_EQ(leftOut.leftOut.size(), 1U);
    EXPECT_EQ(leftOut.members.size(), 1U);
    const recpy::SetOpening disagrees = recpy::openSet({a, other}, true);
    ASSERT_TRUE(disagrees.refusal);
    EXPECT_EQ(disagrees.refusal->disagreement,
              "2 channels at 50 per second, where " + a +
                  " has 2 channels at 100 per second: the recordings of one timeline must agree");
}

}  // namespace
