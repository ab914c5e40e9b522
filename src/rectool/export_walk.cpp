/*
 * Walks a recording's blocks in order and writes the wanted samples through a FormatWriter, with
 * an Exporter as the visitor of walkTimeline. For a block, wanted picks the samples inside the
 * window, work makes the text of each group into a buffer, and onBlock compares times with the
 * last sample taken, opens outputs when a segment starts and writes the texts. Where outputs split
 * or gaps must be refused, a seekable recording is first walked without making text, to find
 * clashes and gaps before any output is opened. finish must follow the walk, since it closes the
 * last outputs.
 */
#include "rectool/export_walk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/iso_time.h"
#include "rectool/group_texts.h"
#include "rectool/messages.h"
#include "rectool/output_guard.h"
#include "rectool/progress.h"
#include "rectool/timeline_walk.h"

namespace rectool {

namespace {

// The order of the cases matters. A place where the walk resumed comes first, then a recording cut
// short, which is told with or without --salvage. Only after these does the salvage flag choose
// between a search that could not be made, one that found nothing, and a stop.
std::string damageText(const Damage& d, bool salvage) {
    std::string after;
    if (d.resumedAt) {
        after = "; " + passedOverText(d);
    } else if (d.cut) {
        after = "; the recording ends inside it";
    } else if (salvage && !d.searched) {
        after = "; a pipe cannot be searched past it";
    } else if (salvage) {
        after = "; no good block after it";
    } else {
        after = "; the export stops here (--salvage goes on past it)";
    }
    return joined("block ", std::to_string(d.block), " at offset ", std::to_string(d.offset), ": ",
                  describeFailure(d.reason), after);
}

// Both passes run the same Exporter code, so the look meets the names and seams that the export
// will. Each pass has its own Exporter and guard, so names taken by the look do not clash with
// themselves in the write.
enum class Pass : std::uint8_t {
    look,   // through the info blocks only, before anything is written
    write,  // the export itself
};

// Keeps references to the job, its format and its report: both pointers must be set and all three
// must outlive the walk.
class Exporter : public TimelineVisitor {
  public:
    Exporter(const rec2txt::Recording& recording, const ExportJob& job, Pass pass)
        : job_(job),
          format_(*job.format),
          report_(*job.report),
          pass_(pass),
          msPerSample_(recording.header().msPerSample),
          progress_(job.progress && pass == Pass::write, recording.fileSize().value_or(0)),
          guard_({recording.descriptor()}) {
        // A window of full times is resolved at once; one with times of day waits in wanted for
        // the first block's date.
        if (!job.window.needsFirstDay()) {
            window_ = resolveWindow(job.window, std::nullopt);
        }
    }

    rec2txt::SampleRange wanted(const TimelineBlock& block) override;
    std::size_t work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                     std::span<const std::int16_t> samples, std::span<char> out) const override;
    bool onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                 std::span<const char> made) override;
    // Returns true in both passes, because the walk's afterDamage option, not the visitor, decides
    // whether to go on. The look stays silent so that damage is not reported twice.
    bool onDamage(const Damage& damage) override {
        if (pass_ == Pass::write) {
            progress_.finish();
            report_.note(damageText(damage, job_.salvage));
        }
        damaged_ = true;
        return true;
    }

    // After the walk: closes the outputs; false when any failed.
    bool finish();

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] bool damaged() const { return damaged_; }
    [[nodiscard]] bool seamFound() const { return seamFound_; }

  private:
    bool noteSeam(const TimelineBlock& block, UnixMs first, std::optional<UnixMs>& newSegment);
    void write(std::span<const char> made, std::optional<UnixMs> newSegment, std::uint64_t offset);
    bool openSegment(UnixMs start);
    bool takeNames(UnixMs start);
    bool closeOutputs();
    bool failOutput(std::size_t index, const char* what);

    const ExportJob& job_;
    FormatWriter& format_;
    ExportReport& report_;
    Pass pass_;
    std::int32_t msPerSample_;
    Progress progress_;
    OutputGuard guard_;
    std::vector<std::unique_ptr<FormatOutput>> outputs_;  // of the current segment
    // In step with outputs_ while writing: names_[i] names outputs_[i]. The look fills only the
    // names.
    std::vector<std::string> names_;
    // The walk's.
    std::optional<rec2txt::TimeWindow> window_;
    bool windowRefused_ = false;
    bool originSet_ = false;
    // The consumer's.
    std::optional<UnixMs> lastWritten_;
    // The block that lastWritten_ came from, kept for the seam messages.
    std::uint64_t lastBlock_ = 0;
    // Raised before the names are made, so the first segment is 1; 0 means that none was begun.
    std::int32_t segment_ = 0;
    // Never cleared: once set, write does nothing more and failOutput adds no message.
    bool failed_ = false;
    bool damaged_ = false;
    bool seamFound_ = false;
};

// Always returns false, so that callers can return it directly. The output must still be in
// outputs_, as its error code is read from there.
bool Exporter::failOutput(std::size_t index, const char* what) {
    progress_.finish();
    // A failed output has had its message; closing it again adds none.
    if (!failed_) {
        const int error = outputs_[index]->error();
        report_.outputFailed(
            names_[index], error,
            joined(names_[index], ": cannot be ", what, ": ", std::strerror(error)));
    }
    failed_ = true;
    return false;
}

bool Exporter::closeOutputs() {
    bool ok = true;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i]->close()) {
            // failOutput stands before ok so that it runs for each failure, and the loop goes on
            // so that the remaining outputs are closed too.
            ok = failOutput(i, "written") && ok;
        }
    }
    outputs_.clear();
    names_.clear();
    return ok;
}

// The segment's names, each refused when it is the recording or an output
// of the run already.
bool Exporter::takeNames(UnixMs start) {
    names_.clear();
    for (std::size_t o = 0; o < format_.outputs(); ++o) {
        names_.push_back(format_.outputName(o, segment_, start));
        if (const std::optional<std::string> refused = guard_.take(names_.back())) {
            progress_.finish();
            report_.refused(*refused);
            failed_ = true;
            return false;
        }
    }
    return true;
}

// The old segment is closed first, since that also clears its names. All names of the new one are
// taken before the first output opens, so a clash opens none of them.
bool Exporter::openSegment(UnixMs start) {
    if (!closeOutputs()) {
        return false;
    }
    ++segment_;
    if (!takeNames(start)) {
        return false;
    }
    if (pass_ == Pass::look) {
        return true;
    }
    for (std::size_t o = 0; o < format_.outputs(); ++o) {
        report_.created(names_[o]);
        outputs_.push_back(format_.open(o, names_[o], start));
        // Tested only after the push, because failOutput looks the output up by its index.
        if (!outputs_.back()->ok()) {
            return failOutput(o, "created");
        }
    }
    return true;
}

// Reports a gap or an overlap before the block's first sample taken, and
// starts a new segment for it when the outputs are split. False ends the walk.
bool Exporter::noteSeam(const TimelineBlock& block, UnixMs first,
                        std::optional<UnixMs>& newSegment) {
    // onBlock calls this only when lastWritten_ is set, and before it moves on to the new block.
    const rec2txt::Continuity seam = rec2txt::continuityBetween(*lastWritten_, first, msPerSample_);
    if (seam.seam == rec2txt::Seam::continuous) {
        return true;
    }
    seamFound_ = true;
    if (format_.splitsAtSeams()) {
        newSegment = first;
    }
    // False ends the look at the first seam when seams are refused; failed_ stays unset, and
    // lookBeforeWriting learns the reason from seamFound.
    if (pass_ == Pass::look) {
        // A gap that a table would hide is a refusal; one that splits, a name.
        return !job_.refuseSeams;
    }
    progress_.finish();
    const bool gap = seam.seam == rec2txt::Seam::gap;
    // gapMs is negative for an overlap. At 10 ms per sample, -40 is reported as an overlap of 40
    // ms (4 samples); a remainder is dropped, so 45 ms also counts as 4.
    const std::int64_t length = gap ? seam.gapMs : -seam.gapMs;
    report_.note(joined(gap ? "gap" : "overlap", " of ", std::to_string(length), " ms (",
                        std::to_string(length / msPerSample_), " samples) between blocks ",
                        std::to_string(lastBlock_), " and ", std::to_string(block.info.number),
                        gap ? ", from " : ", at ",
                        rec2txt::isoTime(gap ? *lastWritten_ + msPerSample_ : first)));
    return true;
}

rec2txt::SampleRange Exporter::wanted(const TimelineBlock& block) {
    if (!window_ && !windowRefused_) {
        // The first block gives the first day, on which times of day lie.
        window_ = resolveWindow(job_.window, block.start);
        windowRefused_ = !window_;
    }
    if (!window_) {
        return {};
    }
    const rec2txt::SampleRange range =
        rec2txt::samplesInWindow(*window_, block.start, block.samplesPerChannel(), msPerSample_);
    // The origin is the time of the first sample exported, not of its block: a block starting at
    // 5000 with first 3 and 10 ms per sample gives 5030. Later blocks leave it alone.
    if (range.count > 0 && !originSet_) {
        // Before any worker makes a group.
        format_.setOrigin(block.start + std::int64_t{range.first} * msPerSample_);
        originSet_ = true;
    }
    return range;
}

// Nothing made for samples wanted means that a group could not be made.
std::size_t Exporter::work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                           std::span<const std::int16_t> samples, std::span<char> out) const {
    // Groups are packed one after another in a single buffer, whose size runExportWalk sets from
    // the same group count. This runs on workers, so it must not touch the state that onBlock
    // changes.
    GroupTextsWriter texts(out, format_.groups());
    for (std::size_t g = 0; g < format_.groups(); ++g) {
        char* end = format_.make(g, texts.cursor(), block, wanted, samples);
        if (end == nullptr) {
            return 0;
        }
        texts.close(g, end);
    }
    return texts.size();
}

void Exporter::write(std::span<const char> made, std::optional<UnixMs> newSegment,
                     std::uint64_t offset) {
    if (failed_) {
        return;
    }
    if (newSegment && !openSegment(*newSegment)) {
        return;
    }
    // Must come after openSegment, which takes the names in the look too, and before the test for
    // empty text: the look makes no text, and would otherwise report a lack of memory.
    if (pass_ == Pass::look) {
        return;
    }
    if (made.empty()) {
        progress_.finish();
        const rec2txt::Status lacking = rec2txt::failed(rec2txt::Error::outOfMemory);
        report_.recordingFailed(lacking, describeFailure(lacking));
        failed_ = true;
        return;
    }
    const bool written =
        forEachGroupText(made, format_.groups(), [this](std::size_t g, std::string_view text) {
            const std::size_t o = format_.outputOf(g);
            if (o >= outputs_.size()) {
                return false;
            }
            outputs_[o]->write(text);
            // The false from failOutput also stops the groups that remain, and the progress line
            // does not advance.
            return outputs_[o]->ok() || failOutput(o, "written");
        });
    if (written) {
        progress_.update(offset);
    }
}

bool Exporter::onBlock(const TimelineBlock& block, rec2txt::SampleRange range,
                       std::span<const char> made) {
    // Tested before the count: a refused window yields an empty range, which would pass for a
    // block outside the window and let the walk run on.
    if (windowRefused_) {
        failed_ = true;
        return false;
    }
    // Skipped blocks leave lastWritten_ as it is, so seams are measured between exported samples
    // only.
    if (range.count <= 0) {
        return true;
    }
    const UnixMs first = block.start + std::int64_t{range.first} * msPerSample_;
    std::optional<UnixMs> newSegment;
    if (!lastWritten_) {
        newSegment = first;
    } else if (!noteSeam(block, first, newSegment)) {
        return false;
    }
    // The time of the last sample itself, not the end of the block: first 1000 with 5 samples of
    // 10 ms gives 1040, and the next continuous sample lies at 1050.
    lastWritten_ = first + (std::int64_t{range.count} - 1) * msPerSample_;
    lastBlock_ = block.info.number;
    write(made, newSegment, block.info.offset);
    return !failed_;
}

bool Exporter::finish() {
    progress_.complete();
    if (windowRefused_) {
        return false;
    }
    // No segment was begun and nothing failed, so no block had samples in the window. A look skips
    // this, as it must neither report nor open anything.
    if (segment_ == 0 && !failed_ && pass_ == Pass::write) {
        if (format_.namesFromSegments()) {
            report_.note("the window holds no samples; no file is written");
            return true;
        }
        report_.note("the window holds no samples");
        // Still the header row, so that a script finds the output it asked for.
        if (!openSegment(0)) {
            return false;
        }
    }
    return closeOutputs();
}

// Whether the export may begin: on a file, a look through the info blocks
// finds every output's name and refuses a clash, or a gap that a table
// without times would hide, before anything is written. A pipe cannot be
// read twice: its names are checked as each output opens.
bool lookBeforeWriting(const rec2txt::Recording& recording, const ExportJob& job,
                       const rec2txt::AfterDamage afterDamage) {
    const bool hidesGaps = job.refuseSeams;
    // Without splitting, only one segment is opened, and its names are checked then, before its
    // outputs are created; no look is needed.
    if (!hidesGaps && !job.format->splitsAtSeams()) {
        return true;
    }
    if (!recording.seekable()) {
        if (hidesGaps) {
            job.report->refused(
                "a table without a time column must be checked for gaps before it is written, "
                "which a pipe does not allow; give a file, or choose --gaps split or a --time "
                "column");
            return false;
        }
        return true;
    }
    Exporter look(recording, job, Pass::look);
    WalkOptions options;
    // The same choice as in the export, so that the look does not stop at damage which the export
    // would pass, missing names beyond it.
    options.afterDamage = afterDamage;
    options.work = false;
    const WalkEnd end = walkTimeline(recording, look, options);
    if (!end.failure.ok()) {
        job.report->recordingFailed(end.failure, describeFailure(end.failure));
        return false;
    }
    if (look.failed() || !look.finish()) {
        return false;
    }
    if (hidesGaps && look.seamFound()) {
        job.report->refused(
            "the window holds a gap or an overlap, which a table without a time column cannot "
            "show; choose --gaps split or a --time column");
        return false;
    }
    return true;
}

}  // namespace

// Returns 1 for a refusal or failure, 2 when the export was written but met damage or trailing
// bytes, and 0 otherwise. The job is a copy, so filling in its report leaves the caller's alone.
int runExportWalk(const rec2txt::Recording& recording, ExportJob job) {
    ExportReport standardError;
    if (job.report == nullptr) {
        job.report = &standardError;
    }
    const rec2txt::AfterDamage afterDamage =
        job.salvage ? rec2txt::AfterDamage::resync : rec2txt::AfterDamage::stop;
    if (!lookBeforeWriting(recording, job, afterDamage)) {
        return 1;
    }
    Exporter exporter(recording, job, Pass::write);
    WalkOptions options;
    options.afterDamage = afterDamage;
    options.threads = job.threads;
    options.madeCapacity = groupTextsCapacity(job.format->groups(), job.format->groupCapacity());
    const WalkEnd end = walkTimeline(recording, exporter, options);
    // Called before the walk's failure is looked at, so that the outputs are closed on that path
    // too.
    const bool closed = exporter.finish();
    if (!end.failure.ok()) {
        job.report->recordingFailed(end.failure, describeFailure(end.failure));
        return 1;
    }
    // Both are needed: closeOutputs empties its list, so after an earlier failure finish can still
    // return true.
    if (exporter.failed() || !closed) {
        return 1;
    }
    // Noted only when no damage was, since the damage already has its message; the status is 2
    // either way.
    if (end.trailingBytes > 0 && !exporter.damaged()) {
        job.report->note(std::to_string(end.trailingBytes) + " bytes after the last whole block");
    }
    return exporter.damaged() || end.trailingBytes > 0 ? 2 : 0;
}

}  // namespace rectool
