/*
 * Reads a recording once and gathers what a report needs: figures per channel, gaps and overlaps,
 * midnights, runs of status and alarm, damage, and header fields that disagree with the blocks.
 * summarize stops early when the opening or the header check fails, else hands a SummaryVisitor to
 * walkBlocks. The visitor's work turns one block's samples into figures, passed on as raw bytes,
 * and onBlock merges them and extends the shared Summary in file order. Several steps of onBlock
 * compare the block with what earlier blocks left there, so their order matters. The header is
 * checked against the data last, once the totals are complete.
 */
#include "rectool/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "rec2txt/recording.h"
#include "rectool/iso_time.h"

namespace rectool {

const char* stateName(StatusState state) {
    switch (state) {
        case StatusState::bit0:
            return "bit0";
        case StatusState::bit1:
            return "bit1";
        case StatusState::clear:
            return "clear";
    }
    // Reached only by a value that is none of the enumerators. With no default in the switch, a
    // compiler can still warn when a new enumerator is left out.
    return "clear";
}

// Bit 0 wins over bit 1 and the higher bits are ignored: flags of 3 give bit0, 2 gives bit1, 4
// gives clear.
StatusState stateOf(std::uint16_t statusFlags) {
    if ((statusFlags & 1U) != 0) {
        return StatusState::bit0;
    }
    return (statusFlags & 2U) != 0 ? StatusState::bit1 : StatusState::clear;
}

// Divides as doubles, so that the fraction is kept: a sum of 3 over 2 samples gives 1.5. A channel
// without samples gives 0 and no division by zero.
double ChannelFigures::mean() const {
    return samples == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(samples);
}

// The root of the mean square, in which signs do not cancel: samples of 3 and -3 have a mean of 0
// but an rms of 3.
double ChannelFigures::rms() const {
    return samples == 0
               ? 0.0
               : std::sqrt(static_cast<double>(sumOfSquares) / static_cast<double>(samples));
}

Finding Summary::finding() const {
    // Tested first, so that unreadable wins over partial even when damage was noted before the
    // read failed.
    if (!readable() || !readFailure.ok()) {
        return Finding::unreadable;
    }
    // readable() was true, so header holds a value here. A block count of 0 sets no expectation,
    // and a surplus is not missing data: with numBlocks at 10, finding 9 blocks is partial,
    // finding 11 is not.
    const bool missing =
        !damage.empty() || trailingBytes > 0 ||
        (header->numBlocks > 0 && blocksFound < static_cast<std::uint64_t>(header->numBlocks));
    return missing ? Finding::partial : Finding::none;
}

// The bound of 8 is the size of the alarms array and holds whatever channels says. Numbers in the
// list count from 1: non-zero entries at index 0 and 3 give "1,4".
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

// 1 outranks 2 although it is the smaller number, so std::max cannot replace this. Values other
// than 1 and 2 count as 0.
int worstStatus(int a, int b) {
    if (a == 1 || b == 1) {
        return 1;
    }
    return a == 2 || b == 2 ? 2 : 0;
}

namespace {

// A block's sums fit 32 bits, so that the figures of its rows go several
// channels at once in vector registers.
static_assert(std::int64_t{rec2txt::kMaxSamplesPerChannel} * 32768 <= INT32_MAX);

// The figures of rows of N channels, interleaved.
template <std::size_t N>
std::array<ChannelFigures, 8> figuresOfRows(const std::int16_t* at, std::size_t rows) {
    std::array<std::int16_t, N> low;
    std::array<std::int16_t, N> high;
    // A 32-bit sum relies on rows staying within kMaxSamplesPerChannel, the bound asserted above;
    // the squares need 64 bits from the start.
    std::array<std::int32_t, N> sum{};
    std::array<std::uint64_t, N> squares{};
    std::array<std::uint32_t, N> fullScale{};
    // Opposite extremes, so that the first row replaces both. Without rows they would stay
    // reversed, which is why figuresOf returns before calling with none.
    low.fill(INT16_MAX);
    high.fill(INT16_MIN);
    for (std::size_t r = 0; r < rows; ++r, at += N) {
        for (std::size_t c = 0; c < N; ++c) {
            const std::int16_t v = at[c];
            low[c] = std::min(low[c], v);
            high[c] = std::max(high[c], v);
            sum[c] += v;
            // The product is at most 32768 * 32768 = 1073741824, which fits 32 bits; only the
            // running total needs the wider type.
            squares[c] += static_cast<std::uint32_t>(std::int32_t{v} * v);
            // The comparison adds 0 or 1, so counting takes no branch. Both ends of the range
            // count, -32768 and 32767.
            fullScale[c] += static_cast<std::uint32_t>(v == INT16_MIN || v == INT16_MAX);
        }
    }
    std::array<ChannelFigures, 8> figures{};
    for (std::size_t c = 0; c < N; ++c) {
        // The block's narrow sums widen here into fields that can add up many blocks. Entries from
        // N on keep a sample count of 0, which merge skips.
        figures[c] = {static_cast<std::int32_t>(c + 1),
                      rows,
                      low[c],
                      high[c],
                      sum[c],
                      squares[c],
                      fullScale[c]};
    }
    return figures;
}

// The figures of one block's samples, on whichever thread decoded it.
std::array<ChannelFigures, 8> figuresOf(std::span<const std::int16_t> samples,
                                        std::size_t channels) {
    // Counts whole rows only: 10 samples of 3 channels make 3 rows, and the last sample is left
    // out.
    const std::size_t rows = channels == 0 ? 0 : samples.size() / channels;
    if (rows == 0) {
        return {};
    }
    const std::int16_t* at = samples.data();
    // Turns the channel count into a compile-time N, which gives the inner loops a fixed length.
    // The default stands for 8, so the count must not exceed 8: a larger one would step through
    // the rows with the wrong stride.
    switch (channels) {
        case 1:
            return figuresOfRows<1>(at, rows);
        case 2:
            return figuresOfRows<2>(at, rows);
        case 3:
            return figuresOfRows<3>(at, rows);
        case 4:
            return figuresOfRows<4>(at, rows);
        case 5:
            return figuresOfRows<5>(at, rows);
        case 6:
            return figuresOfRows<6>(at, rows);
        case 7:
            return figuresOfRows<7>(at, rows);
        default:
            return figuresOfRows<8>(at, rows);
    }
}

// total has an entry per channel of the recording and part has eight, so the loop ends at the
// shorter of the two.
void merge(std::vector<ChannelFigures>& total, const std::array<ChannelFigures, 8>& part) {
    for (std::size_t c = 0; c < total.size() && c < part.size(); ++c) {
        ChannelFigures& t = total[c];
        const ChannelFigures& p = part[c];
        // An empty part has a min and max of 0 that no sample had; merging them would pull the
        // real extremes towards 0.
        if (p.samples == 0) {
            continue;
        }
        // The same holds for a total that is still empty: a first block with a min of 5 must give
        // 5, not 0. Both tests read t.samples, so it may grow only after them.
        t.min = t.samples == 0 ? p.min : std::min(t.min, p.min);
        t.max = t.samples == 0 ? p.max : std::max(t.max, p.max);
        t.samples += p.samples;
        t.sum += p.sum;
        t.sumOfSquares += p.sumOfSquares;
        t.fullScale += p.fullScale;
    }
}

// Keeps a reference to the Summary, which must outlive the visitor and have its header set before
// construction. work is const and reads only the header's channel count, as it may run on another
// thread; the other callbacks write to the summary.
class SummaryVisitor : public BlockVisitor {
  public:
    SummaryVisitor(Summary& summary, const SummaryOptions& options)
        : summary_(summary), options_(options), msPerSample_(summary.header->msPerSample) {
        // The entries are made up front, so that each channel is listed under its number even when
        // no samples are read.
        for (std::int32_t c = 1; c <= summary.header->numChannels; ++c) {
            ChannelFigures figures;
            figures.channel = c;
            summary_.channels.push_back(figures);
        }
    }

    rec2txt::SampleRange wanted(const WalkedBlock& block) override {
        // A count of 0 asks for no samples. Seams, runs and times need none, since they come from
        // the block's info and timeline.
        return {0, options_.withSamples ? block.samplesPerChannel : 0};
    }
    // The block's figures, merged in file order by onBlock.
    std::size_t work(const WalkedBlock&, std::span<const std::int16_t> samples,
                     std::span<char> out) const override;
    bool onBlock(const WalkedBlock& block, std::span<const char> figures) override;
    void onDamage(const Damage& damage) override { summary_.damage.push_back(damage); }

  private:
    void noteSeam(const WalkedBlock& block);
    void noteMidnight(const WalkedBlock& block);
    void noteRuns(const WalkedBlock& block);
    void noteBlockLine(const WalkedBlock& block);

    Summary& summary_;
    SummaryOptions options_;
    std::int32_t msPerSample_;
    // Indices and not pointers, because push_back on alarms can move its elements. An empty entry
    // means that the channel was not in alarm in the last block noted.
    std::vector<std::optional<std::size_t>> openAlarm_ =
        std::vector<std::optional<std::size_t>>(8);  // index into alarms, per channel
    // Set by the first block even when it holds no samples, unlike Summary::firstSample; the
    // header's firstBlockTime is compared with it.
    std::optional<UnixMs> firstBlockStart_;

  public:
    [[nodiscard]] std::optional<UnixMs> firstBlockStart() const { return firstBlockStart_; }
};

std::size_t SummaryVisitor::work(const WalkedBlock&, std::span<const std::int16_t> samples,
                                 std::span<char> out) const {
    const auto figures = figuresOf(samples, static_cast<std::size_t>(summary_.header->numChannels));
    // summarize asks for room for the whole array. A shorter out would cut the copy, and onBlock
    // drops figures whose size is not exact.
    const std::size_t bytes = std::min(sizeof figures, out.size());
    std::memcpy(out.data(), figures.data(), bytes);
    return bytes;
}

void SummaryVisitor::noteSeam(const WalkedBlock& block) {
    if (!block.seam || block.seam->seam == rec2txt::Seam::continuous) {
        return;
    }
    Seam seam;
    seam.afterBlock = block.previousNumber;
    seam.beforeBlock = block.info->number;
    if (block.seam->seam == rec2txt::Seam::gap) {
        // The block starts where the data resume, so the gap began gapMs earlier: resuming at
        // 10000 after 3000 ms puts the start at 7000.
        seam.start = block.start - block.seam->gapMs;
        seam.durationMs = block.seam->gapMs;
        seam.samples = block.seam->missingSamples;
        summary_.gaps.push_back(seam);
    } else {
        // An overlap has a negative gapMs, turned positive here: -500 becomes 500 ms, which at 4
        // ms per sample is 125 samples. An interval of 0 gives 0 samples and no division by zero.
        seam.start = block.start;
        seam.durationMs = -block.seam->gapMs;
        seam.samples = msPerSample_ > 0 ? seam.durationMs / msPerSample_ : 0;
        summary_.overlaps.push_back(seam);
    }
}

void SummaryVisitor::noteMidnight(const WalkedBlock& block) {
    if (block.samplesPerChannel <= 0) {
        return;
    }
    // Counting from the sample before credits a midnight inside a gap to the block after it: with
    // a last sample at 23:50 and a block from 00:10, that block gets the entry. onBlock may
    // therefore move lastSample on only after this call.
    const UnixMs from = summary_.lastSample ? *summary_.lastSample : block.start;
    // Each midnight after the sample before and at or before this block's last.
    for (UnixMs midnight = dayStart(from) + kMsPerDay; midnight <= block.last;
         midnight += kMsPerDay) {
        if (midnight <= from) {
            continue;
        }
        summary_.midnights.push_back({block.info->number, midnight});
        // The limit is on the total over all blocks and is tested after the push, so once it is
        // passed a later block can still add one entry.
        if (summary_.midnights.size() > 1000) {
            break;  // a date jump of years says nothing more in each of its days
        }
    }
}

void SummaryVisitor::noteRuns(const WalkedBlock& block) {
    BlockRun run;
    run.firstBlock = run.lastBlock = block.info->number;
    run.start = block.start;
    // One interval past the last sample, so that end - start is the run's length: samples at 0 to
    // 996 ms, 4 ms apart, give 1000.
    run.end = block.last + msPerSample_;
    const rec2txt::InfoBlock& info = block.info->info;
    StatusRun status{run};
    status.state = stateOf(info.statusFlags);
    // A run goes on only with the same state and the very next block number. After block 7, block
    // 8 extends it, while block 9 opens a new run even in the same state.
    if (!summary_.statusRuns.empty() && summary_.statusRuns.back().state == status.state &&
        summary_.statusRuns.back().lastBlock + 1 == block.info->number) {
        summary_.statusRuns.back().lastBlock = status.lastBlock;
        summary_.statusRuns.back().end = status.end;
    } else {
        summary_.statusRuns.push_back(status);
    }
    const auto channels = static_cast<std::size_t>(summary_.header->numChannels);
    for (std::size_t c = 0; c < channels; ++c) {
        if (info.alarmChans[c] == 0) {
            // Ends the channel's run, so that its next alarm opens a new one.
            openAlarm_[c].reset();
            continue;
        }
        AlarmRun alarm{run};
        alarm.channel = static_cast<std::int32_t>(c + 1);
        // The index outlives a jump in block numbers, so the number is compared too and a skipped
        // block splits the run.
        if (openAlarm_[c] && summary_.alarms[*openAlarm_[c]].lastBlock + 1 == block.info->number) {
            summary_.alarms[*openAlarm_[c]].lastBlock = alarm.lastBlock;
            summary_.alarms[*openAlarm_[c]].end = alarm.end;
        } else {
            // Taken before the push, when the size is the index that the new run will get.
            openAlarm_[c] = summary_.alarms.size();
            summary_.alarms.push_back(alarm);
        }
    }
}

void SummaryVisitor::noteBlockLine(const WalkedBlock& block) {
    const rec2txt::BlockInfo& info = *block.info;
    BlockLine line;
    line.block = info.number;
    line.offset = info.offset;
    line.size = info.info.blockSize;
    line.blockDate = info.info.blockDate;
    line.blockTick = info.info.blockTick;
    line.start = block.start;
    line.samplesPerChannel = block.samplesPerChannel;
    line.statusFlags = info.info.statusFlags;
    line.alarms = info.info.alarmChans;
    summary_.blocks.push_back(line);
}

bool SummaryVisitor::onBlock(const WalkedBlock& block, std::span<const char> figures) {
    const rec2txt::BlockInfo& info = *block.info;
    noteSeam(block);
    noteMidnight(block);
    noteRuns(block);
    if (!rec2txt::dateAgreesWithTick(info.info.blockDate, info.info.blockTick)) {
        summary_.dateDisagreements.push_back({info.number, info.info.blockDate, block.start});
    }
    if (options_.keepBlocks) {
        noteBlockLine(block);
    }
    // Figures of any other size, such as none when no samples were wanted, leave the channel
    // totals as they are.
    if (figures.size() == sizeof(std::array<ChannelFigures, 8>)) {
        // Copied into an array of its own, because a span of char need not be aligned for
        // ChannelFigures.
        std::array<ChannelFigures, 8> part;
        std::memcpy(part.data(), figures.data(), sizeof part);
        merge(summary_.channels, part);
    }
    // A block without samples leaves the first and last sample alone, but still counts as a block
    // and sets the last-block fields below.
    if (block.samplesPerChannel > 0) {
        if (!summary_.firstSample) {
            summary_.firstSample = block.start;
        }
        summary_.lastSample = block.last;
    }
    summary_.samplesPerChannel += static_cast<std::uint64_t>(block.samplesPerChannel);
    summary_.lastBlockSize = info.info.blockSize;
    summary_.lastBlockOffset = info.offset;
    summary_.lastBlockStart = block.start;
    // blocksFound does not include this block yet, so the test holds for the first one only; the
    // increment must stay below it.
    if (summary_.blocksFound == 0) {
        firstBlockStart_ = block.start;
    }
    ++summary_.blocksFound;
    return true;
}

void checkField(Summary& summary, const char* field, bool disagrees, std::string header,
                std::string data) {
    if (disagrees) {
        summary.headerChecks.push_back({field, std::move(header), std::move(data)});
    }
}

// Header fields against the data; 0 in a field means it was not recorded.
void checkHeaderAgainstData(Summary& summary, std::optional<UnixMs> firstBlockStart) {
    const rec2txt::FileHeader& header = *summary.header;
    checkField(
        summary, "numBlocks",
        header.numBlocks != 0 && static_cast<std::int64_t>(summary.blocksFound) != header.numBlocks,
        std::to_string(header.numBlocks), std::to_string(summary.blocksFound));
    // onBlock sets the three last-block fields together, so this test vouches for lastBlockOffset
    // too. Without blocks there is nothing to compare.
    if (summary.lastBlockSize) {
        checkField(summary, "lastBlockSize",
                   header.lastBlockSize != 0 && header.lastBlockSize != *summary.lastBlockSize,
                   std::to_string(header.lastBlockSize), std::to_string(*summary.lastBlockSize));
        checkField(summary, "lastFileOffset",
                   header.lastFileOffset != 0 && header.lastFileOffset != *summary.lastBlockOffset,
                   std::to_string(header.lastFileOffset), std::to_string(*summary.lastBlockOffset));
    }
    const auto checkTime = [&](const char* field, std::uint32_t seconds,
                               std::optional<UnixMs> start) {
        if (seconds != 0 && start) {
            // The header keeps whole seconds, so up to 1000 ms of difference passes: 100 s agrees
            // with a start of 100999 ms, but not with 101001. Widening comes before the
            // multiplication, which would overflow 32 bits.
            checkField(summary, field, std::llabs(std::int64_t{seconds} * 1000 - *start) > 1000,
                       isoTime(std::int64_t{seconds} * 1000), isoTime(*start));
        }
    };
    checkTime("firstBlockTime", header.firstBlockTime, firstBlockStart);
    checkTime("lastBlockTime", header.lastBlockTime, summary.lastBlockStart);
}

}  // namespace

Summary summarize(const std::string& path, const SummaryOptions& options) {
    Summary summary;
    summary.path = path;
    summary.withSamples = options.withSamples;
    auto recording = rec2txt::Recording::open(path);
    if (!recording) {
        // header stays empty here, which makes readable() false and finding() unreadable.
        summary.openFailure = recording.status();
        return summary;
    }
    summary.header = recording->header();
    summary.headerProblems = rec2txt::headerProblems(*summary.header);
    // The header stays in the summary for the report, but no block is walked: the channel count
    // and sample interval would come from these fields.
    if (!summary.headerProblems.empty()) {
        return summary;
    }
    SummaryVisitor visitor(summary, options);
    WalkOptions walk;
    // Without the figures no block has work for another thread.
    walk.threads = options.withSamples ? options.threads : 1;
    // The size that work writes and onBlock expects; the three must change together.
    walk.madeCapacity = sizeof(std::array<ChannelFigures, 8>);
    const WalkEnd end = walkBlocks(*recording, visitor, walk);
    // Recorded whether or not the walk failed, so the blocks read before a failure stay in the
    // summary beside it.
    summary.readFailure = end.failure;
    summary.fileSize = end.fileSize;
    summary.trailingBytes = trailingBytes(end);
    checkHeaderAgainstData(summary, visitor.firstBlockStart());
    return summary;
}

}  // namespace rectool
