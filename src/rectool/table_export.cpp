/*
 * Writes the samples of a recording as text tables, one for all chosen channels or one per
 * channel, limited to a time window and, if asked, split into segments at gaps and overlaps.
 * runTableExport walks the blocks with an Exporter: wanted() picks the samples inside the window,
 * work() formats them into a buffer, and onBlock() looks for a seam and writes the buffer to the
 * outputs. Where a table could not show a seam, a dry walk looks for one first. finish() must
 * follow the writing walk, as it closes the outputs and reports failures that show only then.
 */
#include "rectool/table_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "rec2txt/pipeline.h"
#include "rec2txt/same_file.h"
#include "rectool/block_walk.h"
#include "rectool/group_texts.h"
#include "rectool/iso_time.h"
#include "rectool/messages.h"
#include "rectool/output.h"
#include "rectool/output_names.h"
#include "rectool/progress.h"
#include "rectool/table_rows.h"

namespace rectool {

namespace {

// The first case that applies gives the ending. The cut is tested before salvage, so a recording
// that ends inside a block is described that way in both modes.
void reportDamage(const Damage& d, bool salvage) {
    std::string after;
    if (d.resumedAt) {
        after = "; " + passedOverText(d);
    } else if (d.cut) {
        after = "; the recording ends inside it";
    } else if (salvage) {
        after = "; no good block after it";
    } else {
        after = "; the export stops here (--salvage goes on past it)";
    }
    std::fprintf(stderr, "rectool: block %llu at offset %llu: %s%s\n",
                 static_cast<unsigned long long>(d.block),
                 static_cast<unsigned long long>(d.offset), describeFailure(d.reason).c_str(),
                 after.c_str());
}

// The most bytes work() makes of one block.
std::size_t madeCapacity(const rec2txt::FileHeader& header, const TableExport& job) {
    // Three channels make three groups of one value a row with perChannel, or one group of three
    // values a row without it. The grouping must match the one the Exporter constructor builds,
    // since work() fills a buffer of this size.
    const auto rows = static_cast<std::size_t>(rec2txt::samplesPerChannelCapacity(header));
    const std::size_t groups = job.perChannel ? job.channels.size() : 1;
    const std::size_t perGroup = job.perChannel ? 1 : job.channels.size();
    return groupTextsCapacity(groups, rows * TableRows::rowCapacityFor(perGroup));
}

// Serves both walks. A dry run stops at the first seam and opens no output; the real one writes.
// Rows are formatted in work(), which is const, while files, segments and flags change in the
// other methods.
class Exporter : public BlockVisitor {
  public:
    Exporter(const rec2txt::Recording& recording, const TableExport& job, bool dryRun)
        : recording_(recording),
          job_(job),
          dryRun_(dryRun),
          msPerSample_(recording.header().msPerSample),
          progress_(job.progress && !dryRun, recording.fileSize().value_or(0)) {
        const std::int32_t n = recording.header().numChannels;
        // One set of value texts is shared by the groups; a dry run formats no rows and goes
        // without.
        const auto values = dryRun ? nullptr : std::make_shared<const ValueTexts>();
        if (job.perChannel) {
            for (const std::int32_t c : job.channels) {
                rows_.emplace_back(job.format, job.time, std::vector<std::int32_t>{c}, n,
                                   msPerSample_, values);
                groupChannel_.push_back(c);
            }
        } else {
            rows_.emplace_back(job.format, job.time, job.channels, n, msPerSample_, values);
            // rows_ and groupChannel_ go together by index; 0 marks the group that holds all the
            // chosen channels.
            groupChannel_.push_back(0);
        }
    }

    rec2txt::SampleRange wanted(const WalkedBlock& block) override;
    std::size_t work(const WalkedBlock& block, std::span<const std::int16_t> samples,
                     std::span<char> out) const override;
    bool onBlock(const WalkedBlock& block, std::span<const char> made) override;
    void onDamage(const Damage& damage) override {
        // The progress line is finished first, so that the message does not land in the middle of
        // it.
        progress_.finish();
        reportDamage(damage, job_.salvage);
        damaged_ = true;
    }

    // After the walk: closes the outputs; false when any failed.
    bool finish();

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] bool damaged() const { return damaged_; }
    [[nodiscard]] bool seamFound() const { return seamFound_; }

  private:
    bool noteSeam(const WalkedBlock& block, UnixMs first, std::optional<UnixMs>& newSegment);
    void write(std::span<const char> made, std::optional<UnixMs> newSegment, std::uint64_t offset);
    bool openSegment(UnixMs start);
    bool closeOutputs();
    bool failOutput(std::size_t index, const char* what);

    // The recording and the job are held by reference, so both must outlive the exporter.
    const rec2txt::Recording& recording_;
    const TableExport& job_;
    bool dryRun_;
    std::int32_t msPerSample_;
    Progress progress_;
    std::vector<TableRows> rows_;
    std::vector<std::int32_t> groupChannel_;
    std::vector<Output> outputs_;  // one per group, of the current segment
    std::vector<std::string> names_;
    bool originSet_ = false;  // the walk's
    // Time of the last sample taken, kept in a dry run too; empty until a block has samples in the
    // window.
    std::optional<UnixMs> lastWritten_;
    std::uint64_t lastBlock_ = 0;
    // Counts from 1 once a segment is opened; 0 tells finish() that none was.
    std::int32_t segment_ = 0;
    bool failed_ = false;
    bool damaged_ = false;
    bool seamFound_ = false;
};

// Returns false in every case, so a caller can return its result directly. The index must still be
// valid in both outputs_ and names_.
bool Exporter::failOutput(std::size_t index, const char* what) {
    progress_.finish();
    failed_ = true;
    // A reader that has gone away needs no message: it asked for no more.
    if (!outputs_[index].pipeClosed()) {
        std::fprintf(stderr, "rectool: %s: cannot be %s: %s\n", names_[index].c_str(), what,
                     std::strerror(outputs_[index].error()));
    }
    return false;
}

// Goes on past a failure so that the other outputs are closed and reported too. The lists are
// cleared only after the loop, because failOutput() looks in both. A second call finds nothing to
// close and returns true.
bool Exporter::closeOutputs() {
    bool ok = true;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i].close()) {
            ok = failOutput(i, "written") && ok;
        }
    }
    outputs_.clear();
    names_.clear();
    return ok;
}

bool Exporter::openSegment(UnixMs start) {
    // The segment before is closed first, so a failure in it ends the export before new outputs
    // are created.
    if (!closeOutputs()) {
        return false;
    }
    ++segment_;
    for (std::size_t g = 0; g < rows_.size(); ++g) {
        const std::string name = expandPattern(job_.pattern, {groupChannel_[g], segment_, start});
        // Stored before the output is created, so that a failure to create it can be reported by
        // name.
        names_.push_back(name);
        // This test must stay ahead of create(), so that the recording is not itself opened as an
        // output.
        if (name != "-" && rec2txt::isSameFile(recording_.descriptor(), name.c_str())) {
            progress_.finish();
            std::fprintf(stderr, "rectool: %s: the output is the recording\n", name.c_str());
            failed_ = true;
            return false;
        }
        outputs_.push_back(Output::create(name));
        if (!outputs_.back().ok()) {
            return failOutput(g, "created");
        }
        outputs_.back().write(rows_[g].headerRow());
    }
    return true;
}

// Reports a gap or an overlap before the block's first sample taken, and
// starts a new segment for it when the outputs are split. False ends the walk.
bool Exporter::noteSeam(const WalkedBlock& block, UnixMs first, std::optional<UnixMs>& newSegment) {
    // Reads lastWritten_ without a test; onBlock() calls this only once it is set.
    const rec2txt::Continuity seam = rec2txt::continuityBetween(*lastWritten_, first, msPerSample_);
    if (seam.seam == rec2txt::Seam::continuous) {
        return true;
    }
    seamFound_ = true;
    // One seam answers the question of a dry run, so the walk ends here without a message.
    if (dryRun_) {
        return false;
    }
    progress_.finish();
    const bool gap = seam.seam == rec2txt::Seam::gap;
    // gapMs is negative for an overlap: -20 at 5 ms a sample is reported as 20 ms and 4 samples. A
    // gap is dated one period after the last sample written, an overlap at the new block's first
    // sample.
    const std::int64_t length = gap ? seam.gapMs : -seam.gapMs;
    std::fprintf(
        stderr, "rectool: %s of %lld ms (%lld samples) between blocks %llu and %llu, %s %s\n",
        gap ? "gap" : "overlap", static_cast<long long>(length),
        static_cast<long long>(length / msPerSample_), static_cast<unsigned long long>(lastBlock_),
        static_cast<unsigned long long>(block.info->number), gap ? "from" : "at",
        isoTime(gap ? *lastWritten_ + msPerSample_ : first).c_str());
    if (job_.gaps == GapMode::split) {
        newSegment = first;
    }
    return true;
}

rec2txt::SampleRange Exporter::wanted(const WalkedBlock& block) {
    const rec2txt::SampleRange range =
        rec2txt::samplesInWindow(job_.window, block.start, block.samplesPerChannel, msPerSample_);
    // The first sample inside the window becomes the origin for every group, and later blocks do
    // not move it. With range.first at 3 and 5 ms a sample, it lies 15 ms after the start of the
    // block.
    if (range.count > 0 && !originSet_) {
        // Before any worker formats a row.
        for (TableRows& rows : rows_) {
            rows.setOrigin(block.start + std::int64_t{range.first} * msPerSample_);
        }
        originSet_ = true;
    }
    return range;
}

// Writes one text per group, in the order of rows_; write() matches the texts to the outputs by
// that index.
std::size_t Exporter::work(const WalkedBlock& block, std::span<const std::int16_t> samples,
                           std::span<char> out) const {
    GroupTextsWriter texts(out, rows_.size());
    for (std::size_t g = 0; g < rows_.size(); ++g) {
        texts.close(g, rows_[g].writeRows(texts.cursor(), block.start, samples, block.wanted.first,
                                          block.wanted.count));
    }
    return texts.size();
}

void Exporter::write(std::span<const char> made, std::optional<UnixMs> newSegment,
                     std::uint64_t offset) {
    if (failed_) {
        return;
    }
    // The new segment is opened before the text is written, so the rows of this block go to the
    // new outputs.
    if (newSegment && !openSegment(*newSegment)) {
        return;
    }
    const bool written =
        forEachGroupText(made, rows_.size(), [this](std::size_t g, std::string_view text) {
            if (g >= outputs_.size()) {
                return false;
            }
            outputs_[g].write(text);
            return outputs_[g].ok() || failOutput(g, "written");
        });
    if (written) {
        progress_.update(offset);
    }
}

bool Exporter::onBlock(const WalkedBlock& block, std::span<const char> made) {
    const rec2txt::SampleRange range = block.wanted;
    // Blocks outside the window are passed over before any state changes, so they neither open a
    // segment nor take part in a seam.
    if (range.count <= 0) {
        return true;
    }
    const UnixMs first = block.start + std::int64_t{range.first} * msPerSample_;
    std::optional<UnixMs> newSegment;
    // The first samples open a segment in every gap mode; after that, only noteSeam() asks for a
    // new one.
    if (!lastWritten_) {
        newSegment = first;
    } else if (!noteSeam(block, first, newSegment)) {
        return false;
    }
    // Four samples from 1000 at 5 ms end at 1000 + 3 * 5 = 1015, so the next in step would be at
    // 1020.
    lastWritten_ = first + (std::int64_t{range.count} - 1) * msPerSample_;
    lastBlock_ = block.info->number;
    // A dry run needs the two fields above moved on to compare the next block, but has nothing to
    // write.
    if (dryRun_) {
        return true;
    }
    write(made, newSegment, block.info->offset);
    return !failed_;
}

bool Exporter::finish() {
    progress_.complete();
    if (segment_ == 0 && !failed_) {
        std::fputs("rectool: the window holds no samples\n", stderr);
        // Still the header row, so that a script finds the output it asked for.
        if (!openSegment(job_.window.start.value_or(0))) {
            return false;
        }
    }
    return closeOutputs();
}

}  // namespace

// Returns 0 for a complete export, 2 when the recording had damage or trailing bytes but the
// tables were written, and 1 when the export was refused or failed.
int runTableExport(const rec2txt::Recording& recording, const TableExport& job) {
    WalkOptions options;
    options.resync = job.salvage;
    if (job.time == TimeColumn::none && job.gaps == GapMode::mark) {
        // Without a time column a gap would pass unseen: look before writing.
        Exporter look(recording, job, true);
        WalkOptions looking = options;
        // Seams are found from block times alone, so the dry run needs no rows made.
        looking.work = false;
        (void)walkBlocks(recording, look, looking);
        if (look.seamFound()) {
            std::fputs(
                "rectool: the window holds a gap or an overlap, which a table without a time "
                "column cannot show; choose --gaps split or a --time column\n",
                stderr);
            return 1;
        }
    }
    Exporter exporter(recording, job, false);
    options.threads = job.threads;
    options.madeCapacity = madeCapacity(recording.header(), job);
    const WalkEnd end = walkBlocks(recording, exporter, options);
    // Called before the walk's failure is looked at, so the rows already written are closed off
    // even when reading broke down.
    const bool closed = exporter.finish();
    if (!end.failure.ok()) {
        std::fprintf(stderr, "rectool: %s\n", describeFailure(end.failure).c_str());
        return 1;
    }
    if (exporter.failed() || !closed) {
        return 1;
    }
    const std::uint64_t trailing = trailingBytes(end);
    // Once damage has been reported, trailing bytes get no message of their own, though either of
    // the two is enough for status 2.
    if (trailing > 0 && !exporter.damaged()) {
        std::fprintf(stderr, "rectool: %llu bytes after the last whole block\n",
                     static_cast<unsigned long long>(trailing));
    }
    return exporter.damaged() || trailing > 0 ? 2 : 0;
}

}  // namespace rectool
