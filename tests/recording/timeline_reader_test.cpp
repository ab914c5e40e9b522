// The timeline reader, one rule a row: what each recording's walk meets,
// as lines of text, against what the rules say it must meet.

#include "rec2txt/timeline_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rec2txt/iso_time.h"
#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

using rec2txt::AfterDamage;
using rec2txt::TimelineStep;

constexpr std::int64_t kDay1 = 1'796'083'200'000;  // 2026-12-01T00:00:00Z in ms
constexpr std::int64_t kTen = kDay1 + 36'000'000;  // 10:00 of it

// One channel at 10 samples per second: a block of n samples at an instant.
struct Layout {
    RecordingWriter writer{header()};
    static HeaderFields header() {
        HeaderFields h;
        // Ten samples a second put the samples 100 ms apart, so a block of 10 covers one second
        // and its last sample lies 900 ms after its start. The gaps in the table rest on this.
        h.sampleRate = 10;
        h.samplesPerSecond = 10;
        h.numChannels = 1;
        return h;
    }
    Layout& block(std::int64_t at, std::int32_t samples, BlockFields fields = {}) {
        // The instant is split into the milliseconds of its day and whole seconds since 1970. kTen
        // + 1500 gives tick 36'001'500, and only the tick keeps the half second. At midnight the
        // tick falls back to 0 while the date runs on. Any tick or date set by the caller is
        // overwritten.
        fields.blockTick = static_cast<std::uint32_t>(at % 86'400'000);
        fields.blockDate = static_cast<std::uint32_t>(at / 1000);
        // With samples at 0 this writes a block that has a time but no samples, which several
        // rules depend on.
        writer.block(fields, std::vector<std::int16_t>(static_cast<std::size_t>(samples), 3));
        return *this;
    }
    Layout& damaged(std::int64_t at) {
        RawBlock raw;
        // Only the check id is wrong; the times are well formed. The reader must therefore reject
        // the block as bad_check_id and not for its place in time.
        raw.checkId = 0x1234;
        raw.blockTick = static_cast<std::uint32_t>(at % 86'400'000);
        raw.blockDate = static_cast<std::uint32_t>(at / 1000);
        raw.payload.assign(10, 1);
        writer.raw(raw);
        return *this;
    }
};

std::string seamText(const rec2txt::TimelineBlock& block) {
    const auto seam = rec2txt::seamBefore(block, 100);
    if (!seam) {
        // A gap across damage is the damage's time, no gap of its own.
        return block.seam ? (block.afterDamage ? " across damage" : " continuous") : "";
    }
    return std::string(seam->kind == rec2txt::Seam::gap ? " gap " : " overlap ") +
           std::to_string(seam->durationMs) + " ms after " + std::to_string(seam->afterBlock) +
           (block.afterDamage ? " across damage" : "");
}

// Status and alarm runs as the tracker hands them on.
struct Runs {
    // The same list that walk fills, so the run lines stand among the block and damage lines in
    // the order in which they were reported.
    std::vector<std::string>& lines;
    void onStatus(const rec2txt::StatusRun& run) {
        lines.push_back("status " + std::string(rec2txt::statusStateName(run.state)) + " " +
                        std::to_string(run.firstBlock) + "-" + std::to_string(run.lastBlock));
    }
    void onAlarm(const rec2txt::AlarmRun& run) {
        lines.push_back("alarm " + std::to_string(run.channel) + " " +
                        std::to_string(run.firstBlock) + "-" + std::to_string(run.lastBlock));
    }
};

std::vector<std::string> walk(const std::vector<std::uint8_t>& bytes, AfterDamage afterDamage,
                              std::vector<std::uint64_t>* offsets = nullptr) {
    TempDir dir;
    writeFile(dir.file("a.rec"), bytes);
    auto recording = rec2txt::Recording::open(dir.file("a.rec"));
    auto memory = rec2txt::BlockMemory::allocate(recording->header());
    rec2txt::TimelineReader reader(*recording, memory->storage(), afterDamage);
    rec2txt::RunTracker tracker(1, 100);
    std::vector<std::string> lines;
    Runs runs{lines};
    for (;;) {
        const TimelineStep step = reader.next();
        if (step == TimelineStep::block) {
            const rec2txt::TimelineBlock& b = reader.block();
            // Added before the block's own line is written. Runs that this block brings to an end
            // are therefore listed above it: after damage, "status clear 1-1" comes before "block
            // 3".
            tracker.add(b, runs);
            // Characters 11 to 18 of the ISO text are the hours, minutes and seconds. Milliseconds
            // are dropped, so a block at kTen + 1500 shows as 10:00:01.
            lines.push_back("block " + std::to_string(b.info.number) + " " +
                            rec2txt::isoTime(b.start).substr(11, 8) + seamText(b));
            if (offsets) {
                offsets->push_back(b.info.offset);
            }
        } else if (step == TimelineStep::damage) {
            const rec2txt::Damage& d = reader.damage();
            std::string line = "damage " + std::to_string(d.block) + " " +
                               rec2txt::errorName(d.reason.error) + (d.cut ? " cut" : "");
            // Present only when the reader found a block to go on from. The time runs from the end
            // of the last samples to that block. A -1 would show that the reader resumed but gave
            // no length.
            if (d.resumedAt) {
                line += " skipped " + std::to_string(d.skippedMs().value_or(-1)) + " ms";
            }
            lines.push_back(line);
        } else {
            // Runs still open at the end are reported only here, so this must come before the
            // closing line is written.
            tracker.finish(runs);
            lines.push_back(std::string(step == TimelineStep::end ? "end" : "failed") +
                            " trailing " + std::to_string(reader.trailingBytes()) +
                            (reader.stoppedAtDamage() ? " stopped" : "") + " first day " +
                            (reader.firstBlockStart() ? rec2txt::isoDate(*reader.firstBlockStart())
                                                      : std::string("none")));
            return lines;
        }
    }
}

struct ReaderCase {
    const char* rule;
    std::function<std::vector<std::uint8_t>()> bytes;
    AfterDamage afterDamage;
    std::vector<std::string> lines;
};

BlockFields alarmed(std::uint16_t status, bool alarm) {
    BlockFields fields;
    fields.statusFlags = status;
    // The recordings have one channel; index 0 is the channel that the alarm lines call 1. A
    // status of 1 appears there as bit0.
    fields.alarms[0] = alarm ? 1 : 0;
    return fields;
}

TEST(TimelineReader, FollowsEachRuleOfTheTimeline) {
    const ReaderCase cases[] = {
        {"continuity is judged between the blocks that hold samples",
         [] {
             return Layout()
                 .block(kTen, 10)
                 .block(kTen + 5000, 0)
                 .block(kTen + 1000, 10)
                 .block(kTen + 3000, 10)
                 .writer.contents();
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "block 2 10:00:05", "block 3 10:00:01 continuous",
          "block 4 10:00:03 gap 1000 ms after 3", "status clear 1-4",
          "end trailing 0 first day 2026-12-01"}},
        {"across damage too, after resync",
         [] {
             return Layout()
                 .block(kTen, 10)
                 .damaged(kTen + 1000)
                 .block(kTen + 1500, 10)
                 .writer.contents();
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "damage 2 bad_check_id skipped 500 ms", "status clear 1-1",
          "block 3 10:00:01 across damage", "status clear 3-3",
          "end trailing 0 first day 2026-12-01"}},
        {"the first day is the first block's, with or without samples",
         [] {
             return Layout().block(kDay1 - 60'000, 0).block(kDay1 + 60'000, 10).writer.contents();
         },
         AfterDamage::resync,
         {"block 1 23:59:00", "block 2 00:01:00", "status clear 1-2",
          "end trailing 0 first day 2026-11-30"}},
        {"resync compares with the last good block, with or without samples",
         [] {
             return Layout()
                 .block(kTen, 10)
                 .block(kTen + 5000, 0)
                 .damaged(kTen + 6000)
                 .block(kTen + 3000, 10)
                 .block(kTen + 6000, 10)
                 .writer.contents();
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "block 2 10:00:05", "damage 3 bad_check_id skipped 5000 ms",
          "status clear 1-2", "block 4 10:00:06 across damage", "status clear 4-4",
          "end trailing 0 first day 2026-12-01"}},
        {"alarm and status runs break at damage",
         [] {
             return Layout()
                 .block(kTen, 10, alarmed(1, true))
                 .block(kTen + 1000, 10, alarmed(1, true))
                 .damaged(kTen + 2000)
                 .block(kTen + 3000, 10, alarmed(1, true))
                 .writer.contents();
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "block 2 10:00:01 continuous",
          "damage 3 bad_check_id skipped 1000 ms", "status bit0 1-2", "alarm 1 1-2",
          "block 4 10:00:03 across damage", "status bit0 4-4", "alarm 1 4-4",
          "end trailing 0 first day 2026-12-01"}},
        {"a cut block is damage, and its bytes are bytes after the data",
         [] {
             Layout layout;
             layout.block(kTen, 10).block(kTen + 1000, 10);
             return layout.writer.contents(layout.writer.contents().size() - 4);
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "damage 2 cut_payload cut", "status clear 1-1",
          "end trailing 106 first day 2026-12-01"}},
        {"bytes after the last whole block",
         [] {
             Layout layout;
             layout.block(kTen, 10);
             const std::uint8_t tail[] = {1, 2, 3, 4, 5};
             layout.writer.bytes(tail);
             return layout.writer.contents();
         },
         AfterDamage::resync,
         {"block 1 10:00:00", "status clear 1-1", "end trailing 5 first day 2026-12-01"}},
        {"without resync the walk stops at the damage",
         [] {
             return Layout()
                 .block(kTen, 10)
                 .damaged(kTen + 1000)
                 .block(kTen + 1500, 10)
                 .writer.contents();
         },
         AfterDamage::stop,
         {"block 1 10:00:00", "damage 2 bad_check_id", "status clear 1-1",
          "end trailing 220 stopped first day 2026-12-01"}},
        {"midnight is no seam",
         [] { return Layout().block(kDay1 - 1000, 10).block(kDay1, 10).writer.contents(); },
         AfterDamage::resync,
         {"block 1 23:59:59", "block 2 00:00:00 continuous", "status clear 1-2",
          "end trailing 0 first day 2026-11-30"}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(walk(c.bytes(), c.afterDamage), c.lines);
    }
}

TEST(TimelineReader, GoesOnFromAPrecedingRecording) {
    const std::vector<std::uint8_t> first = Layout().block(kTen, 10).writer.contents();
    const std::vector<std::uint8_t> second = Layout().block(kTen + 1000, 10).writer.contents();
    TempDir dir;
    writeFile(dir.file("a.rec"), first);
    writeFile(dir.file("b.rec"), second);
    auto a = rec2txt::Recording::open(dir.file("a.rec"));
    auto b = rec2txt::Recording::open(dir.file("b.rec"));
    // One memory serves both readers. Both files have the same header, and the first reader is
    // finished before the second starts.
    auto memory = rec2txt::BlockMemory::allocate(a->header());
    rec2txt::TimelineReader before(*a, memory->storage(), AfterDamage::resync);
    ASSERT_EQ(before.next(), TimelineStep::block);
    // The first recording is read to its end before carry() is taken, so the carried state
    // includes its last block.
    ASSERT_EQ(before.next(), TimelineStep::end);
    rec2txt::TimelineReader after(*b, memory->storage(), AfterDamage::resync, before.carry());
    ASSERT_EQ(after.next(), TimelineStep::block);
    // Without the carried state a first block has no seam. Here the last sample of a.rec is at
    // +900, and +1000 follows it by one interval.
    ASSERT_TRUE(after.block().seam);
    // Read from the block itself, because seamBefore returns nothing for a continuous seam.
    EXPECT_EQ(after.block().seam->seam, rec2txt::Seam::continuous);
    EXPECT_TRUE(after.block().continuesRuns);
}

}  // namespace
