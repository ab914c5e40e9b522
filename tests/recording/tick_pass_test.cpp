// A tick pass that goes on from another pass's place, or replays the
// blocks another pass took, takes every step that pass took: the same
// blocks, plans, times and totals, whatever the window.

#include "rec2txt/converter/tick_pass.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// What a step tells of its block.
struct Step {
    // The ending step is recorded as well as the taken ones, so two passes must also agree on how
    // and in what state they stop.
    rec2txt::TickStep step;
    std::uint64_t offset = 0;
    std::uint64_t number = 0;
    std::int32_t sampleCount = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool isStart = false;
    bool hasGap = false;
    std::int32_t gapMs = 0;
    rec2txt::TimeTick prevLastTick = 0;
    // Running totals up to this step. A resumed pass has to carry them over from its place;
    // counting again from zero would make every later step differ.
    std::int64_t blocksRead = 0;
    std::int64_t samplesRead = 0;

    bool operator==(const Step&) const = default;
};

// Prints only part of what operator== compares. Two steps that look alike in a failure message can
// still differ in the step, the start flag, the gap or the previous last tick.
void PrintTo(const Step& s, std::ostream* os) {
    *os << "block " << s.number << " at " << s.offset << ", samples " << s.first << "-" << s.last
        << ", read " << s.blocksRead << "/" << s.samplesRead;
}

Step stepOf(rec2txt::TickStep step, const rec2txt::TickPass& pass) {
    const rec2txt::BlockPlan& plan = pass.plan();
    return {step,
            pass.block().offset,
            pass.block().number,
            pass.block().sampleCount,
            plan.firstIndex,
            plan.lastIndex,
            plan.isStart,
            plan.hasGap,
            plan.gapMs,
            pass.times().prevLastTick,
            pass.blocksRead(),
            pass.samplesRead()};
}

// 30 blocks of 2 channels at 100 per second, of 50 to 108 samples a
// channel, with gaps before blocks 7 and 19.
std::string savedRecording(const TempDir& dir) {
    HeaderFields header;
    header.sampleRate = 100;
    // Counts the samples of both channels together: 2 channels at 100 each.
    header.samplesPerSecond = 200;
    header.numChannels = 2;
    RecordingWriter writer(header);
    std::uint32_t tick = 36'000'000;
    for (std::uint32_t b = 0; b < 30; ++b) {
        // 29 and 59 share no factor, so all 30 blocks differ in size. Block 0 has 50 samples a
        // channel, block 1 has 79, and block 2 has 50 + 58 = 108, the largest.
        const std::uint32_t perChannel = 50 + (b * 29) % 59;
        std::vector<std::int16_t> samples;
        for (std::uint32_t i = 0; i < 2 * perChannel; ++i) {
            // The subtraction is unsigned and wraps below 350; the cast brings it back into -350
            // to 349. A remainder of 0 becomes -350.
            samples.push_back(static_cast<std::int16_t>((b * 131 + i * 17) % 700 - 350));
        }
        // Added before the block is written, so the 2500 ms are missing in front of blocks 7 and
        // 19, counted from 0.
        tick += b == 7 || b == 19 ? 2500 : 0;
        writer.block(tick, samples);
        // At 10 ms a sample this is one interval after the block's last sample, so the next block
        // follows without a gap unless 2500 is added.
        tick += perChannel * 10;
    }
    writer.save(dir.file("a.rec"));
    return dir.file("a.rec");
}

struct Storage {
    explicit Storage(const rec2txt::Recording& recording)
        : memory(rec2txt::BlockMemory::allocate(recording.header())) {}
    rec2txt::BlockStorage storage() { return memory->storage(); }
    // Owns the memory that storage() hands out, so this object has to outlive the passes that use
    // it.
    rec2txt::Result<rec2txt::BlockMemory> memory;
};

// Every step of a pass until it ends, with the place before each taken block.
std::vector<Step> stepsOf(rec2txt::TickPass& pass,
                          std::vector<rec2txt::TickPlace>* places = nullptr,
                          std::vector<rec2txt::BlockInfo>* blocks = nullptr) {
    std::vector<Step> steps;
    for (;;) {
        const rec2txt::TickStep step = pass.next();
        // Recorded before the check, so the list ends with the step that was not taken. It is one
        // longer than places and blocks, and places[k] belongs to steps[k].
        steps.push_back(stepOf(step, pass));
        if (step != rec2txt::TickStep::taken) {
            return steps;
        }
        if (places != nullptr) {
            places->push_back(pass.placeOfBlock());
        }
        if (blocks != nullptr) {
            blocks->push_back(pass.block());
        }
    }
}

struct WindowCase {
    std::string name;
    rec2txt::TickWindow window;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

// The steps of a pass that reads the whole recording, with the place
// before each block it took and the block.
class TickPassPlaces : public testing::TestWithParam<WindowCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(recording);
        storage.emplace(*recording);
        rec2txt::TickPass reading = passOf();
        all = stepsOf(reading, &places, &blocks);
        // The replay test keeps the last block back for reading, so a window needs several taken
        // blocks to test anything.
        ASSERT_GT(places.size(), 2U);
    }

    rec2txt::TickPass passOf() {
        // Every pass gets the same storage. The tests run one pass to its end before they make the
        // next, so no two passes fill it in turns.
        return {*recording, storage->storage(), GetParam().window, rec2txt::TakenPayloads::skipped};
    }

    // Members are initialised in this order: the directory must exist before savedRecording writes
    // into it, and it is destroyed only after the recording.
    const TempDir dir;
    const rec2txt::Result<rec2txt::Recording> recording =
        rec2txt::Recording::open(savedRecording(dir));
    // Filled in SetUp, because sizing the memory needs the header of a recording that did open.
    std::optional<Storage> storage;
    std::vector<Step> all;
    std::vector<rec2txt::TickPlace> places;
    std::vector<rec2txt::BlockInfo> blocks;
};

TEST_P(TickPassPlaces, APassGoingOnFromAPlaceTakesTheStepsOfTheOneThatReachedIt) {
    // Each place is tried, the first included. The expected steps are the tail of the full list
    // from the same index, with the ending step.
    for (std::size_t from = 0; from < places.size(); ++from) {
        rec2txt::TickPass resumed = passOf();
        resumed.resumeAt(places[from]);
        EXPECT_EQ(stepsOf(resumed),
                  std::vector<Step>(all.begin() + static_cast<long>(from), all.end()))
            << "from taken block " << from;
    }
}

TEST_P(TickPassPlaces, AReplayOfTheBlocksTakenTakesTheSameSteps) {
    rec2txt::TickPass replaying = passOf();
    // The first place lies before the first taken block, not at the start of the file, so the
    // blocks that the search passed over are not replayed.
    replaying.resumeAt(places.front());
    std::vector<Step> replayed;
    // All but the last by replay, the rest by reading on.
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
        const rec2txt::TickStep step = replaying.replay(blocks[k].info, blocks[k].sampleCount);
        replayed.push_back(stepOf(step, replaying));
        EXPECT_FALSE(replaying.payloadRead());
    }
    // For n taken blocks, n - 1 were replayed. Reading on must add exactly two steps, the last
    // taken block and the end, to match all.
    const std::vector<Step> rest = stepsOf(replaying);
    replayed.insert(replayed.end(), rest.begin(), rest.end());
    EXPECT_EQ(replayed, all);
}

// A 0 leaves that side open. 36'003'000 is sample 63 of block 3, which starts at 36'002'370.
// 36'020'005 falls in the gap before block 19, after block 18 ended at 36'019'100. 36'010'000 lies
// inside block 8, so that pass crosses the first gap.
INSTANTIATE_TEST_SUITE_P(Windows, TickPassPlaces,
                         testing::Values(WindowCase{"Whole", {}},
                                         WindowCase{"FromAStart", {36'003'000, 0}},
                                         WindowCase{"StartAndEnd", {36'004'100, 36'020'005}},
                                         WindowCase{"EndOnly", {0, 36'010'000}}),
                         [](const testing::TestParamInfo<WindowCase>& param) {
                             return param.param.name;
                         });

}  // namespace
