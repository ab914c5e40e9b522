#include "rectool/export/walk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "rec2txt/header.h"
#include "rec2txt/iso_time.h"
#include "rectool/export/group_texts.h"
#include "rectool/output/folders.h"
#include "rectool/output/messages.h"
#include "rectool/output/output_guard.h"
#include "rectool/output/progress.h"
#include "rectool/timeline/recording_set.h"
#include "rectool/timeline/timeline_walk.h"

namespace rectool {

namespace {

// No output may be a recording the run was given, or its station file.
OutputGuard guardOf(const ExportJob& job) {
    return outputGuardOf(job.recordings, job.stationFile);
}

std::string damageText(const std::string& where, const Damage& d, bool salvage) {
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
    return joined(where, "block ", std::to_string(d.block), " at offset ", std::to_string(d.offset),
                  ": ", describeFailure(d.reason), after);
}

// The names of a segment's outputs, each taken by the guard: the message
// that refuses the first that is a recording or an output of the run
// already, or nothing.
std::optional<std::string> takeSegmentNames(const FormatWriter& format, OutputGuard& guard,
                                            std::int32_t segment, UnixMs start,
                                            std::vector<std::string>& names) {
    names.clear();
    for (std::size_t o = 0; o < format.outputs(); ++o) {
        names.push_back(format.outputName(o, segment, start));
        std::string label =
            format.splitsAtSeams() ? joined("segment ", std::to_string(segment)) : "";
        if (const std::string alone = format.outputChannelName(o); !alone.empty()) {
            label = label.empty() ? alone : joined(alone, " of ", label);
        }
        if (std::optional<std::string> refused = guard.take(names.back(), label)) {
            return refused;
        }
    }
    return std::nullopt;
}

enum class Pass : std::uint8_t {
    look,   // through the info blocks only, before anything is written
    write,  // the export itself
};

class Exporter : public TimelineVisitor {
  public:
    Exporter(const RecordingSet& set, const ExportJob& job, Pass pass)
        : job_(job),
          set_(set),
          format_(*job.format),
          report_(*job.report),
          pass_(pass),
          msPerSample_(set.header.msPerSample),
          progress_(job.progressLabel, job.progress && pass == Pass::write, set.totalBytes()),
          guard_(guardOf(job)),
          window_(job.window) {}

    rec2txt::SampleRange wanted(const TimelineBlock& block) override;
    std::size_t work(const TimelineBlock& block, rec2txt::SampleRange wanted,
                     std::span<const std::int16_t> samples, std::span<char> out) const override;
    bool onBlock(const TimelineBlock& block, rec2txt::SampleRange wanted,
                 std::span<const char> made) override;
    bool onDamage(const Damage& damage) override {
        if (pass_ == Pass::write) {
            progress_.finish();
            report_.note(damageText(where(), damage, job_.salvage));
        }
        damagedHere_ = true;
        missing_ = missing_ || mayHoldWanted(damage);
        return true;
    }
    bool beginRecording(std::size_t index) override {
        file_ = index;
        damagedHere_ = false;
        pastWindow_ = false;
        bytesBefore_ = 0;
        for (std::size_t i = 0; i < index; ++i) {
            bytesBefore_ += set_.members[i].bytes;
        }
        return true;
    }
    void endRecording(std::size_t, const WalkEnd& end) override;

    // After the walk: closes the outputs; false when any failed, whose
    // files are removed.
    bool finish();
    // After a walk that could not read on: removes the outputs of the
    // segment it was writing.
    void discardOutputs();
    void endProgress() { progress_.finish(); }
    // The recording being walked, or the one whose walk ended the run.
    [[nodiscard]] const std::string& walked() const { return set_.members[file_].path; }

    [[nodiscard]] bool failed() const { return failed_; }
    // Samples of the window may be missing: in damage, in bytes after a
    // recording's last whole block, or in recordings not read.
    [[nodiscard]] bool partial() const { return missing_; }
    [[nodiscard]] bool seamFound() const { return seamFound_; }

  private:
    // "FILE: " before a report of one of several recordings.
    [[nodiscard]] std::string where() const {
        return set_.members.size() > 1 ? set_.members[file_].path + ": " : std::string();
    }
    [[nodiscard]] bool mayHoldWanted(const Damage& damage) const;
    [[nodiscard]] bool laterMayHoldWanted(std::size_t index) const;
    [[nodiscard]] std::string blockName(std::size_t file, std::uint64_t block) const;
    [[nodiscard]] std::string between(const TimelineBlock& block) const;
    void noteDropped(const TimelineBlock& block, rec2txt::SampleRange range);
    bool noteSeam(const TimelineBlock& block, UnixMs first, std::optional<UnixMs>& newSegment);
    void noteTimeStep(const TimelineBlock& block, UnixMs first, std::optional<UnixMs>& newSegment);
    void write(std::span<const char> made, std::optional<UnixMs> newSegment, std::uint64_t offset);
    bool openSegment(UnixMs start);
    bool takeNames(UnixMs start);
    bool closeOutputs();
    void discardOutput(std::size_t index);
    bool failOutput(std::size_t index, const char* what);

    const ExportJob& job_;
    const RecordingSet& set_;
    FormatWriter& format_;
    ExportReport& report_;
    Pass pass_;
    std::int32_t msPerSample_;
    Progress progress_;
    OutputGuard guard_;
    std::vector<std::unique_ptr<FormatOutput>> outputs_;  // of the current segment
    std::vector<std::string> names_;
    rec2txt::TimeWindow window_;
    std::size_t file_ = 0;              // the recording being walked
    std::uint64_t bytesBefore_ = 0;     // of the recordings before it, for the progress
    bool originSet_ = false;            // the walk's
    std::optional<UnixMs> lastWanted_;  // the walk's, when gaps are filled
    // The consumer's.
    std::optional<UnixMs> lastWritten_;
    UnixMs traceNext_ = 0;    // the time the trace written implies for its next sample
    bool traceEnds_ = false;  // at the seam or time step before the samples taken
    std::uint64_t lastBlock_ = 0;
    std::size_t lastFile_ = 0;
    UnixMs fillFrom_ = 0;  // the gap to fill before the next samples
    std::int64_t fillCount_ = 0;
    std::int32_t segment_ = 0;
    bool failed_ = false;
    bool missing_ = false;
    bool damagedHere_ = false;
    // A block of the recording walked starts at or after the window's end
    // (the consumer's).
    bool pastWindow_ = false;
    bool seamFound_ = false;
};

std::string Exporter::blockName(std::size_t file, std::uint64_t block) const {
    return joined(set_.members[file].path, " block ", std::to_string(block));
}

// What damage passed over may hold samples of the window, unless a block
// at or after the window's end came before it in the recording, or the
// time it passed over (known from the blocks on either side) misses the
// window. Each sample taken lies at an instant t with start <= t < end.
bool Exporter::mayHoldWanted(const Damage& damage) const {
    if (pastWindow_) {
        return false;
    }
    const bool endsBefore = damage.after && window_.start && *damage.after <= *window_.start;
    const bool beginsAfter = damage.before && window_.end && *damage.before >= *window_.end;
    return !(damage.resumedAt && (endsBefore || beginsAfter));
}

// A walk that stopped at damage leaves the recordings after it unread:
// those that begin before the window's end may hold samples of it.
bool Exporter::laterMayHoldWanted(std::size_t index) const {
    for (std::size_t later = index + 1; later < set_.members.size(); ++later) {
        const std::optional<UnixMs> first = set_.members[later].firstTime;
        if (first && !(window_.end && *first >= *window_.end)) {
            return true;
        }
    }
    return false;
}

// Bytes after the last whole block of a recording not already reported as
// damage, and the recordings a stop at damage leaves unread.
void Exporter::endRecording(std::size_t index, const WalkEnd& end) {
    if (end.stoppedAtDamage && !job_.salvage && laterMayHoldWanted(index)) {
        missing_ = true;
    }
    if (end.trailingBytes == 0 || damagedHere_ || !end.failure.ok() || end.stopped || failed_) {
        return;
    }
    missing_ = missing_ || !pastWindow_;
    if (pass_ == Pass::write) {
        progress_.finish();
        report_.note(joined(where(), std::to_string(end.trailingBytes),
                            " bytes after the last whole block"));
    }
}

bool Exporter::failOutput(std::size_t index, const char* what) {
    progress_.finish();
    // A failed output has had its message; closing it again adds none.
    if (!failed_) {
        const int error = outputs_[index]->error();
        std::string text = outputs_[index]->failureText();
        if (text.empty()) {
            text = joined(names_[index], ": cannot be ", what, ": ", std::strerror(error));
        }
        const std::string failed = outputs_[index]->failedName();
        report_.outputFailed(failed.empty() ? names_[index] : failed, error, text);
    }
    failed_ = true;
    return false;
}

bool Exporter::closeOutputs() {
    bool ok = true;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i]->close()) {
            ok = failOutput(i, "written") && ok;
            discardOutput(i);
        }
    }
    outputs_.clear();
    names_.clear();
    return ok;
}

// A file that could not be completed is not left behind as if it were.
void Exporter::discardOutput(std::size_t index) {
    if (outputs_[index]->discard()) {
        progress_.finish();
        report_.note(joined(names_[index], ": removed, as it could not be completed"));
    }
}

void Exporter::discardOutputs() {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        discardOutput(i);
    }
    outputs_.clear();
    names_.clear();
}

bool Exporter::takeNames(UnixMs start) {
    if (const auto refused = takeSegmentNames(format_, guard_, segment_, start, names_)) {
        progress_.finish();
        report_.refused(*refused);
        failed_ = true;
        return false;
    }
    return true;
}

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
        // The folders a name asks for are made.
        if (const int failed = makeFoldersFor(names_[o]); failed != 0) {
            progress_.finish();
            report_.outputFailed(
                names_[o], failed,
                joined(folderOf(names_[o]), ": cannot be made: ", std::strerror(failed)));
            failed_ = true;
            return false;
        }
        outputs_.push_back(format_.open(o, names_[o], start));
        if (!outputs_.back()->ok()) {
            return failOutput(o, "created");
        }
        report_.created(names_[o]);
    }
    return true;
}

// Reports a gap or an overlap before the block's first sample taken, and
// starts a new segment for it when the outputs are split. False ends the walk.
std::string Exporter::between(const TimelineBlock& block) const {
    // Of several recordings, each block is named with its recording, as
    // info --merge names them, whether the two are in one or in two.
    return set_.members.size() == 1 ? joined("blocks ", std::to_string(lastBlock_), " and ",
                                             std::to_string(block.info.number))
                                    : joined(blockName(lastFile_, lastBlock_), " and ",
                                             blockName(file_, block.info.number));
}

// With gaps filled, the samples of a later block at or before the last one
// written are left out, and said so.
void Exporter::noteDropped(const TimelineBlock& block, rec2txt::SampleRange range) {
    const rec2txt::SampleRange whole =
        rec2txt::samplesInWindow(window_, block.start, block.samplesPerChannel(), msPerSample_);
    const std::int64_t dropped = whole.count - range.count;
    if (dropped <= 0 || pass_ == Pass::look) {
        return;
    }
    progress_.finish();
    report_.note(joined("overlap of ", std::to_string(dropped * msPerSample_), " ms (",
                        std::to_string(dropped), " samples) between ", between(block), ", at ",
                        rec2txt::isoTime(block.start + std::int64_t{whole.first} * msPerSample_),
                        "; those samples were written already and the later ones are dropped"));
}

bool Exporter::noteSeam(const TimelineBlock& block, UnixMs first,
                        std::optional<UnixMs>& newSegment) {
    const rec2txt::Continuity seam = rec2txt::continuityBetween(*lastWritten_, first, msPerSample_);
    if (seam.seam == rec2txt::Seam::continuous) {
        noteTimeStep(block, first, newSegment);
        return true;
    }
    seamFound_ = true;
    traceEnds_ = true;
    if (format_.splitsAtSeams()) {
        newSegment = first;
    }
    if (pass_ == Pass::look) {
        // A gap that a table would hide is a refusal; one that splits, a name.
        return !job_.refuseSeams;
    }
    const bool gap = seam.seam == rec2txt::Seam::gap;
    const std::int64_t length = gap ? seam.gapMs : -seam.gapMs;
    const bool filled = gap && format_.fillsGaps();
    if (filled) {
        fillFrom_ = *lastWritten_ + msPerSample_;
        fillCount_ = seam.missingSamples;
    }
    // The time passed over at damage was reported with the damage.
    if (gap && block.afterDamage) {
        return true;
    }
    progress_.finish();
    report_.note(joined(gap ? "gap" : "overlap", " of ", std::to_string(length), " ms (",
                        std::to_string(length / msPerSample_), " samples) between ", between(block),
                        gap ? ", from " : ", at ",
                        rec2txt::isoTime(gap ? *lastWritten_ + msPerSample_ : first),
                        filled ? "; filled" : ""));
    return true;
}

// A trace of implied times ends where the first sample taken lies more
// than half an interval from the time it implies, as a miniSEED packer's
// and a SAC file's do; small steps that add up are caught so.
void Exporter::noteTimeStep(const TimelineBlock& block, UnixMs first,
                            std::optional<UnixMs>& newSegment) {
    if (!format_.endsTracesAtTimeSteps() ||
        !rec2txt::exactSampleTimes(msPerSample_, set_.header.sampleRate)) {
        return;
    }
    const std::optional<std::int64_t> step =
        rec2txt::timeStepBetween(traceNext_, first, msPerSample_);
    if (!step) {
        return;
    }
    traceEnds_ = true;
    if (format_.splitsAtSeams()) {
        newSegment = first;
    }
    if (pass_ == Pass::write) {
        progress_.finish();
        report_.note(joined("time step of ", std::to_string(*step), " ms between ", between(block),
                            ", at ", rec2txt::isoTime(first),
                            "; a trace of the times before would put it at ",
                            rec2txt::isoTime(traceNext_), ", so a new one begins"));
    }
}

rec2txt::SampleRange Exporter::wanted(const TimelineBlock& block) {
    rec2txt::SampleRange range =
        rec2txt::samplesInWindow(window_, block.start, block.samplesPerChannel(), msPerSample_);
    if (format_.fillsGaps() && range.count > 0) {
        // Filling keeps one time line: what lies at or before the last
        // sample wanted was written already.
        if (lastWanted_ && block.start + std::int64_t{range.first} * msPerSample_ <= *lastWanted_) {
            const std::int64_t skip = (*lastWanted_ - block.start) / msPerSample_ + 1 - range.first;
            const auto taken = static_cast<std::int32_t>(std::min<std::int64_t>(skip, range.count));
            range.first += taken;
            range.count -= taken;
        }
        if (range.count > 0) {
            lastWanted_ = block.start + std::int64_t{range.first + range.count - 1} * msPerSample_;
        }
    }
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
    if (pass_ == Pass::look) {
        return;
    }
    if (fillCount_ > 0) {
        for (std::size_t o = 0; o < outputs_.size(); ++o) {
            format_.fill(*outputs_[o], o, fillFrom_, fillCount_);
        }
        fillCount_ = 0;
    }
    if (made.empty()) {
        progress_.finish();
        const rec2txt::Status lacking = rec2txt::failed(rec2txt::Error::outOfMemory);
        report_.recordingFailed(lacking, "", describeFailure(lacking));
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
            return outputs_[o]->ok() || failOutput(o, "written");
        });
    if (written) {
        progress_.update(bytesBefore_ + offset);
    }
}

bool Exporter::onBlock(const TimelineBlock& block, rec2txt::SampleRange range,
                       std::span<const char> made) {
    pastWindow_ = pastWindow_ || (window_.end && block.start >= *window_.end);
    if (format_.fillsGaps() && lastWritten_) {
        noteDropped(block, range);
    }
    if (range.count <= 0) {
        return true;
    }
    const UnixMs first = block.start + std::int64_t{range.first} * msPerSample_;
    std::optional<UnixMs> newSegment;
    traceEnds_ = !lastWritten_;
    if (!lastWritten_) {
        newSegment = first;
    } else if (!noteSeam(block, first, newSegment)) {
        return false;
    }
    traceNext_ = (traceEnds_ ? first : traceNext_) + std::int64_t{range.count} * msPerSample_;
    lastWritten_ = first + (std::int64_t{range.count} - 1) * msPerSample_;
    lastBlock_ = block.info.number;
    lastFile_ = file_;
    write(made, newSegment, block.info.offset);
    return !failed_;
}

bool Exporter::finish() {
    progress_.complete();
    if (failed_) {
        discardOutputs();
        return false;
    }
    if (segment_ == 0 && pass_ == Pass::write) {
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

rec2txt::AfterDamage afterDamageOf(const ExportJob& job) {
    return job.salvage ? rec2txt::AfterDamage::resync : rec2txt::AfterDamage::stop;
}

}  // namespace

OutputGuard outputGuardOf(const std::vector<std::string>& recordings,
                          const std::string& stationFile) {
    OutputGuard guard = OutputGuard::forRecordings(recordings);
    if (!stationFile.empty()) {
        guard.alsoReads(stationFile, "the station file");
    }
    return guard;
}

bool checkExportOutputs(RecordingSet& set, const ExportJob& job) {
    const bool hidesGaps = job.refuseSeams;
    const FormatWriter& format = *job.format;
    if (!hidesGaps && !format.splitsAtSeams() && !format.namesFromSegments()) {
        OutputGuard guard = guardOf(job);
        std::vector<std::string> names;
        if (const auto refused = takeSegmentNames(format, guard, 1, 0, names)) {
            job.report->refused(*refused);
            return false;
        }
        return true;
    }
    if (!set.readOnce.empty()) {
        if (hidesGaps) {
            job.report->refused(
                "a table without a time column must be checked for gaps before it is written, "
                "which a pipe does not allow; give a file, or choose --gaps split or a --time "
                "column");
            return false;
        }
        return true;
    }
    Exporter look(set, job, Pass::look);
    WalkOptions options;
    options.afterDamage = afterDamageOf(job);
    options.work = false;
    const WalkEnd end = walkRecordingSet(set, look, options);
    if (!end.failure.ok()) {
        job.report->recordingFailed(end.failure, look.walked(),
                                    joined(look.walked(), ": ", describeFailure(end.failure)));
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

int runExportWalk(RecordingSet& set, const ExportJob& job) {
    Exporter exporter(set, job, Pass::write);
    WalkOptions options;
    options.afterDamage = afterDamageOf(job);
    options.threads = job.threads;
    options.madeCapacity = groupTextsCapacity(job.format->groups(), job.format->groupCapacity());
    // The export's memory stays within its bound with the outputs' own:
    // they take their share of the blocks' budget, which keeps a quarter.
    options.memoryBudget =
        kBlocksInFlightMemory - std::min(job.format->outputMemory(), kBlocksInFlightMemory * 3 / 4);
    const WalkEnd end = walkRecordingSet(set, exporter, options);
    if (!end.failure.ok()) {
        exporter.endProgress();
        job.report->recordingFailed(end.failure, exporter.walked(),
                                    joined(exporter.walked(), ": ", describeFailure(end.failure)));
        exporter.discardOutputs();
        return 1;
    }
    const bool closed = exporter.finish();
    if (exporter.failed() || !closed) {
        return 1;
    }
    return exporter.partial() || set.leftOut > 0 ? 2 : 0;
}

}  // namespace rectool
