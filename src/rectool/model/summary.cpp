/*
 * Walks a recording once and gathers its figures, seams, runs, damage and header checks into a
 * Summary. summarize() looks at the header first and returns early if it can't be used; otherwise
 * walkTimeline() drives a SummaryVisitor, whose wanted() picks the samples, whose work() turns
 * them into bytes and whose onBlock() merges those bytes and notes the block. The open runs are
 * ended after the walk, and the header is compared with the data last, because that needs the
 * final counts.
 */
#include "rectool/model/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "rec2txt/iso_time.h"
#include "rec2txt/recording.h"
#include "rectool/model/channel_figures.h"
#include "rectool/output/progress.h"
#include "rectool/timeline/input.h"

namespace rectool {

// Counts runs, not channels: a channel whose alarm came three times adds three.
std::size_t Summary::alarmCount() const {
    std::size_t count = 0;
    for (const RecordLog<AlarmRun>& log : alarms) {
        count += log.size();
    }
    return count;
}

// Unreadable outranks partial, and its test must come first, as the header is dereferenced below.
// A numBlocks of 0 says nothing about missing blocks, and more blocks than the header gives do not
// count as missing.
Finding Summary::finding() const {
    if (!readable() || !readFailure.ok()) {
        return Finding::unreadable;
    }
    const bool missing =
        !damage.empty() || trailingBytes > 0 ||
        (header->numBlocks > 0 && blocksFound < static_cast<std::uint64_t>(header->numBlocks));
    return missing ? Finding::partial : Finding::none;
}

// Channel numbers count from 1: alarms set at indexes 0 and 2 give "1,3". At most the first 8
// channels are looked at.
std::string alarmList(const BlockLine& block, std::int32_t channels) {
    std::string list;
    for (std::int32_t c = 0; c < channels && c < 8; ++c) {
        if (block.alarms[static_cast<std::size_t>(c)] == 0) {
            continue;
        }
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(c + 1);
    }
    return list;
}

// Moves the start on to the first wanted sample: 500 samples in at 10 ms is 5000 ms later. The
// product is taken in 64 bits so that it can't overflow.
BlockPart partOf(const TimelineBlock& block, rec2txt::SampleRange wanted,
                 std::int32_t msPerSample) {
    return {block.start + std::int64_t{wanted.first} * msPerSample, wanted.count};
}

// Not the larger number: 1 outranks 2, and 2 outranks 0, so 1 and 2 give 1. Other values count as
// 0.
int worstStatus(int a, int b) {
    if (a == 1 || b == 1) {
        return 1;
    }
    return a == 2 || b == 2 ? 2 : 0;
}

namespace {

// work() is const and writes just to the bytes it is handed, as it may run on other threads; the
// changes to the Summary are made in the on... methods and finish(). The Summary is held by
// reference and must outlive the visitor.
class SummaryVisitor : public TimelineVisitor {
  public:
    // The header must be set already, since its channel count and sample interval are read here.
    // Channel c gets entry c - 1.
    SummaryVisitor(Summary& summary, const SummaryOptions& options, SampleListener* listener,
                   std::uint64_t fileSize)
        : summary_(summary),
          options_(options),
          listener_(listener),
          msPerSample_(summary.header->msPerSample),
          runs_(summary.header->numChannels, summary.header->msPerSample),
          progress_(options.command, options.progress, fileSize) {
        for (std::int32_t c = 1; c <= summary.header->numChannels; ++c) {
            ChannelFigures figures;
            figures.channel = c;
            summary_.channels.push_back(figures);
        }
    }

    // The bytes of a block's figures, then what the listener makes of it.
    [[nodiscard]] std::size_t madeCapacity() const {
        // An upper bound: the figures are counted even when withSamples is off, and for 8 channels
        // however many there are.
        return sizeof(std::array<ChannelFigures, 8>) + (listener_ ? listener_->madeCapacity() : 0);
    }
    [[nodiscard]] bool wantsSamples() const { return options_.withSamples || listener_; }

    // An empty range when neither the figures nor a listener needs samples; otherwise the part of
    // the block inside the window asked for.
    rec2txt::SampleRange wanted(const TimelineBlock& block) override {
        if (!wantsSamples()) {
            return {};
        }
        return rec2txt::samplesInWindow(options_.window, block.start, block.samplesPerChannel(),
                                        msPerSample_);
    }
    std::size_t work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                     std::span<const std::int16_t> samples, std::span<char> out) const override;
    bool onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                 std::span<const char> made) override;
    bool onDamage(const Damage& damage) override {
        summary_.damage.append(damage);
        return true;
    }

    // Ends the runs still open.
    void finish() {
        // Runs that last to the end of the file reach onStatus() and onAlarm() through this call,
        // so without it they would be missing from the logs.
        runs_.finish(*this);
        progress_.complete();
    }

    // Where the run tracker hands on the runs that ended.
    void onStatus(const StatusRun& run) { summary_.statusRuns.append(run); }
    void onAlarm(const AlarmRun& run) {
        summary_.alarms[static_cast<std::size_t>(run.channel - 1)].append(run);
    }

  private:
    void noteSeam(const TimelineBlock& block);
    void noteMidnight(const TimelineBlock& block);
    void noteBlockLine(const TimelineBlock& block);

    Summary& summary_;
    SummaryOptions options_;
    SampleListener* listener_;
    std::int32_t msPerSample_;
    rec2txt::RunTracker runs_;
    Progress progress_;
    const rec2txt::DecodePath figuresPath_ = rec2txt::bestDecodePath();
};

// Writes the figures first and the listener's bytes after them, the order in which onBlock() takes
// them apart.
std::size_t SummaryVisitor::work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                                 std::span<const std::int16_t> samples, std::span<char> out) const {
    const auto channels = static_cast<std::size_t>(summary_.header->numChannels);
    // A row holds one value of every channel, so with 3 channels a range from sample 100 starts at
    // value 300. The range must lie within the samples, as subspan() doesn't check.
    samples = samples.subspan(static_cast<std::size_t>(wanted.first) * channels,
                              static_cast<std::size_t>(wanted.count) * channels);
    std::size_t bytes = 0;
    if (options_.withSamples) {
        const auto figures = figuresOf(samples, channels, figuresPath_);
        // Cut to the room there is, so that the copy can't overrun; onBlock() merges the figures
        // only if they came whole.
        bytes = std::min(sizeof figures, out.size());
        std::memcpy(out.data(), figures.data(), bytes);
    }
    if (listener_) {
        bytes += listener_->work(partOf(block, wanted, msPerSample_), samples, out.subspan(bytes));
    }
    return bytes;
}

void SummaryVisitor::noteSeam(const TimelineBlock& block) {
    if (block.timeStepMs) {
        summary_.timeSteps.append({block.info.number, *block.timeStepMs});
        // Compares sizes but keeps the sign: -3000 replaces 2000. Of two steps of equal size the
        // first stays.
        if (std::llabs(*block.timeStepMs) > std::llabs(summary_.largestTimeStepMs)) {
            summary_.largestTimeStepMs = *block.timeStepMs;
        }
    }
    const std::optional<SeamRecord> seam = rec2txt::seamBefore(block, msPerSample_);
    if (!seam) {
        return;
    }
    (seam->kind == rec2txt::Seam::gap ? summary_.gaps : summary_.overlaps).append(*seam);
}

// Must run before onBlock() moves lastSample on, as it looks for midnights between the sample
// before and this block's last.
void SummaryVisitor::noteMidnight(const TimelineBlock& block) {
    if (block.samplesPerChannel() <= 0) {
        return;
    }
    // The block's end is one interval past its last sample.
    const UnixMs last = block.end(msPerSample_) - msPerSample_;
    // The first block has no sample before it, so the search starts at its own start; a recording
    // that begins exactly at midnight doesn't note that midnight.
    const UnixMs from = summary_.lastSample ? *summary_.lastSample : block.start;
    // Each midnight after the sample before and at or before this block's
    // last; a date jump of years says nothing more in each of its days.
    for (UnixMs midnight = rec2txt::dayStart(from) + rec2txt::kMsPerDay; midnight <= last;
         midnight += rec2txt::kMsPerDay) {
        if (midnight <= from) {
            continue;
        }
        summary_.midnights.append({block.info.number, midnight});
        // Tested after the append, so one long jump stops at 1001 entries, while a later block
        // that crosses midnight still adds one.
        if (summary_.midnights.size() > 1000) {
            break;
        }
    }
}

void SummaryVisitor::noteBlockLine(const TimelineBlock& block) {
    const rec2txt::BlockInfo& info = block.info;
    BlockLine line;
    line.block = info.number;
    line.offset = info.offset;
    line.size = info.info.blockSize;
    line.blockDate = info.info.blockDate;
    line.blockTick = info.info.blockTick;
    line.start = block.start;
    line.samplesPerChannel = block.samplesPerChannel();
    line.statusFlags = info.info.statusFlags;
    line.alarms = info.info.alarmChans;
    summary_.blocks.append(line);
}

// Takes in one block along with what work() made of it. The notes on seams and midnights come
// before the totals are updated.
bool SummaryVisitor::onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                             std::span<const char> made) {
    const rec2txt::BlockInfo& info = block.info;
    noteSeam(block);
    noteMidnight(block);
    runs_.add(block, *this);
    if (!rec2txt::dateAgreesWithTick(info.info.blockDate, info.info.blockTick)) {
        summary_.dateDisagreements.append({info.number, info.info.blockDate, block.start});
    }
    if (options_.keepBlocks) {
        noteBlockLine(block);
    }
    // Must be the size work() writes and madeCapacity() counts, or the listener's bytes would
    // start at the wrong place.
    constexpr std::size_t kFigureBytes = sizeof(std::array<ChannelFigures, 8>);
    if (options_.withSamples && made.size() >= kFigureBytes) {
        std::array<ChannelFigures, 8> part;
        std::memcpy(part.data(), made.data(), kFigureBytes);
        mergeFigures(summary_.channels, part);
        made = made.subspan(kFigureBytes);
    }
    if (listener_) {
        listener_->onBlock(block, partOf(block, wanted, msPerSample_), made);
    }
    // A block without samples leaves the first and last sample alone, but still counts as found
    // and as the last block.
    if (block.samplesPerChannel() > 0) {
        if (!summary_.firstSample) {
            summary_.firstSample = block.start;
        }
        summary_.lastSample = block.end(msPerSample_) - msPerSample_;
    }
    summary_.samplesPerChannel += static_cast<std::uint64_t>(block.samplesPerChannel());
    summary_.lastBlockSize = info.info.blockSize;
    summary_.lastBlockOffset = info.offset;
    summary_.lastBlockStart = block.start;
    ++summary_.blocksFound;
    // Progress stands at the block's start, so it can't reach the end by itself; finish()
    // completes it.
    progress_.update(info.offset);
    return true;
}

// Keeps both texts, the header's first, and adds nothing where the two agree.
void checkField(Summary& summary, const char* field, bool disagrees, std::string header,
                std::string data) {
    if (disagrees) {
        summary.headerChecks.push_back({field, std::move(header), std::move(data)});
    }
}

// Header fields against the data; 0 in a field means it was not recorded.
void checkHeaderAgainstData(Summary& summary) {
    const rec2txt::FileHeader& header = *summary.header;
    // A damaged block is a block of the file too.
    const std::uint64_t blocks = summary.blocksFound + summary.damage.size();
    // With 98 blocks found and 2 damaged, a header that says 100 agrees.
    checkField(summary, "numBlocks",
               header.numBlocks != 0 && static_cast<std::int64_t>(blocks) != header.numBlocks,
               std::to_string(header.numBlocks), std::to_string(blocks));
    // onBlock() sets the last block's size and offset together, so this one test covers reading
    // both.
    if (summary.lastBlockSize) {
        checkField(summary, "lastBlockSize",
                   header.lastBlockSize != 0 && header.lastBlockSize != *summary.lastBlockSize,
                   std::to_string(header.lastBlockSize), std::to_string(*summary.lastBlockSize));
        checkField(summary, "lastFileOffset",
                   header.lastFileOffset != 0 && header.lastFileOffset != *summary.lastBlockOffset,
                   std::to_string(header.lastFileOffset), std::to_string(*summary.lastBlockOffset));
    }
    // The header's times are whole seconds, so up to 1000 ms either way agrees: a block 700 ms
    // into the header's second passes, one 1001 ms off doesn't. A start that is not known is not
    // compared.
    const auto checkTime = [&](const char* field, std::uint32_t seconds,
                               std::optional<UnixMs> start) {
        if (seconds != 0 && start) {
            checkField(summary, field, std::llabs(std::int64_t{seconds} * 1000 - *start) > 1000,
                       rec2txt::isoTime(std::int64_t{seconds} * 1000), rec2txt::isoTime(*start));
        }
    };
    checkTime("firstBlockTime", header.firstBlockTime, summary.firstBlockStart);
    checkTime("lastBlockTime", header.lastBlockTime, summary.lastBlockStart);
}

}  // namespace

// A failed open or a header with problems returns before any block is read; the Summary then holds
// the failure or the problems and no figures. The recording stays the caller's and is only read
// here.
Summary summarize(const std::string& path, rec2txt::Result<rec2txt::Recording>& opened,
                  const SummaryOptions& options, SampleListener* listener) {
    Summary summary;
    summary.path = path;
    summary.withSamples = options.withSamples;
    if (!opened) {
        summary.openFailure = opened.status();
        summary.foreignFormat = foreignFormat(path, opened, opened.status()).value_or("");
        return summary;
    }
    const rec2txt::Recording& recording = *opened;
    summary.header = recording.header();
    summary.headerProblems = rec2txt::headerProblems(*summary.header);
    // Header problems may mean the file is of another format, so that is asked first. If it isn't,
    // the header is kept beside its problems.
    if (!summary.headerProblems.empty()) {
        const auto format =
            foreignFormat(path, opened, rec2txt::failed(summary.headerProblems.front()));
        if (format) {
            // A header of another format's bytes tells nothing.
            summary.foreignFormat = *format;
            summary.openFailure = rec2txt::failed(summary.headerProblems.front());
            summary.header.reset();
        }
        return summary;
    }
    // Made only now, as its constructor reads the header. A file size that can't be told goes to
    // the progress display as 0.
    SummaryVisitor visitor(summary, options, listener, recording.fileSize().value_or(0));
    WalkOptions walk;
    // Without samples no block has work for another thread.
    walk.work = visitor.wantsSamples();
    walk.threads = options.threads;
    walk.madeCapacity = visitor.madeCapacity();
    const WalkEnd end = walkTimeline(recording, visitor, walk);
    // Must come before the Summary is returned, as it still appends the open runs to it.
    visitor.finish();
    summary.readFailure = end.failure;
    summary.fileSize = end.dataEnd;
    summary.trailingBytes = end.trailingBytes;
    summary.firstBlockStart = end.firstBlockStart;
    // Comes after firstBlockStart is set above, or the check of the first block's time would be
    // skipped.
    checkHeaderAgainstData(summary);
    return summary;
}

Summary summarize(const std::string& path, const SummaryOptions& options,
                  SampleListener* listener) {
    rec2txt::Result<rec2txt::Recording> opened = openInput(path);
    return summarize(path, opened, options, listener);
}

}  // namespace rectool
