#include "rectool/timeline/timeline_walk.h"

#include "rectool/timeline/recording_set.h"
#include "toolkit/pipeline.h"

namespace rectool {

namespace {

using rec2txt::Status;
using rec2txt::TimelineStep;

// One entry of the walk: a good block and the samples wanted of it, or damage.
struct WalkEntry {
    bool isDamage = false;
    TimelineBlock block{};
    rec2txt::SampleRange wanted{};
    Damage damage{};
};

class Walk final : public toolkit::PipelineStages<WalkEntry> {
  public:
    Walk(const rec2txt::Recording& recording, TimelineVisitor& visitor, const WalkOptions& options,
         const rec2txt::TimelineCarry& carry)
        : recording_(recording), visitor_(visitor), options_(options), carry_(carry) {}

    WalkEnd run();

    void walk(toolkit::PipelineFeed<WalkEntry>& feed) override;
    std::size_t format(const WalkEntry& entry, const toolkit::BlockView& block,
                       std::span<char> out) const override {
        return visitor_.work(entry.block, entry.wanted, block.interleaved, out);
    }
    bool consume(const toolkit::Finished<WalkEntry>& done) override;

  private:
    void finish(const rec2txt::TimelineReader& reader);

    const rec2txt::Recording& recording_;
    TimelineVisitor& visitor_;
    WalkOptions options_;
    rec2txt::TimelineCarry carry_;
    WalkEnd end_;           // the walk's, but for what the consumer adds
    Status workerFailure_;  // the consumer's
    bool stopped_ = false;  // the consumer's
};

void Walk::finish(const rec2txt::TimelineReader& reader) {
    end_.goodBlocks = reader.goodBlocks();
    end_.dataEnd = reader.dataEnd();
    end_.trailingBytes = reader.trailingBytes();
    end_.stoppedAtDamage = reader.stoppedAtDamage();
    end_.firstBlockStart = reader.firstBlockStart();
    end_.carry = reader.carry();
}

void Walk::walk(toolkit::PipelineFeed<WalkEntry>& feed) {
    rec2txt::TimelineReader reader(recording_, feed.storage(), options_.afterDamage, carry_);
    for (;;) {
        reader.useStorage(feed.storage());
        const TimelineStep step = reader.next();
        if (step == TimelineStep::end || step == TimelineStep::failed) {
            end_.failure = reader.failure();
            finish(reader);
            return;
        }
        WalkEntry entry;
        toolkit::BlockJob job;
        if (step == TimelineStep::damage) {
            entry.isDamage = true;
            entry.damage = reader.damage();
        } else {
            entry.block = reader.block();
            entry.wanted = visitor_.wanted(entry.block);
            job.block = entry.block.info;
            job.work = options_.work && entry.wanted.count > 0;
            job.payloadUnread = job.work && !reader.payloadRead();
            job.decode = job.work;
        }
        if (!feed.submit(job, entry)) {
            finish(reader);
            return;
        }
    }
}

bool Walk::consume(const toolkit::Finished<WalkEntry>& done) {
    if (!done.failure.ok()) {
        // The payload a worker read failed, or went missing after the walk
        // had seen it there: the walk cannot go on.
        workerFailure_ = done.failure;
        return false;
    }
    const WalkEntry& entry = done.item;
    stopped_ = entry.isDamage ? !visitor_.onDamage(entry.damage)
                              : !visitor_.onBlock(entry.block, entry.wanted, done.text);
    return !stopped_;
}

WalkEnd Walk::run() {
    toolkit::PipelineShape shape;
    shape.threads = options_.work ? options_.threads : 1;
    shape.textCapacity = options_.madeCapacity;
    shape.memoryBudget = options_.memoryBudget;
    const Status ran = toolkit::runPipeline(recording_, *this, shape);
    if (!ran.ok()) {
        end_.failure = ran;
    }
    if (!workerFailure_.ok()) {
        end_.failure = workerFailure_;
    }
    end_.stopped = stopped_;
    return end_;
}

}  // namespace

std::string passedOverText(const Damage& damage) {
    if (!damage.resumedAt) {
        return {};
    }
    std::string text = "passed over " + std::to_string(damage.skippedBytes) + " bytes";
    if (const std::optional<std::int64_t> ms = damage.skippedMs()) {
        text += " and " + std::to_string(*ms) + " ms";
    }
    return text + ", going on at offset " + std::to_string(*damage.resumedAt);
}

WalkEnd walkTimeline(const rec2txt::Recording& recording, TimelineVisitor& visitor,
                     const WalkOptions& options, const rec2txt::TimelineCarry& carry) {
    return Walk(recording, visitor, options, carry).run();
}

namespace {

// Each recording is walked on a pipeline of its own, which starts its
// threads: over many small recordings that costs more than the decoding
// they would share (a year of hourly files of 1 channel: 20 s against 1 s).
// A pipe's size is not known, and it keeps the threads asked for, as one
// recording alone does.
WalkOptions optionsFor(const RecordingSet& set, const SetMember& member,
                       const WalkOptions& options) {
    constexpr std::uint64_t kThreadedBytes = std::uint64_t{4} << 20;
    WalkOptions mine = options;
    if (set.members.size() > 1 && member.bytes > 0 && member.bytes < kThreadedBytes) {
        mine.threads = 1;
    }
    return mine;
}

}  // namespace

WalkEnd walkRecordingSet(RecordingSet& set, TimelineVisitor& visitor, const WalkOptions& options) {
    WalkEnd end;
    for (std::size_t i = 0; i < set.members.size(); ++i) {
        if (!visitor.beginRecording(i)) {
            end.stopped = true;
            return end;
        }
        rec2txt::Result<rec2txt::Recording> recording = reopenMember(set, set.members[i]);
        if (!recording) {
            end = WalkEnd{};
            end.failure = recording.status();
            return end;
        }
        const rec2txt::TimelineCarry carry = end.carry;
        end = walkTimeline(*recording, visitor, optionsFor(set, set.members[i], options), carry);
        visitor.endRecording(i, end);
        // A walk that goes on past damage goes on with the next recording.
        const bool stopsAtDamage =
            end.stoppedAtDamage && options.afterDamage == rec2txt::AfterDamage::stop;
        if (!end.failure.ok() || end.stopped || stopsAtDamage) {
            return end;
        }
    }
    return end;
}

}  // namespace rectool
