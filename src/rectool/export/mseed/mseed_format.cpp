/*
 * Packs the channels of an export into miniSEED, in one output or in files by the day or hour of
 * the samples. make copies one channel's samples of a block into a piece; the write of the output
 * that open returned takes the piece apart and adds its samples to that channel's lane. Both kinds
 * of output close in the same order: the lanes are finished if the file is still good, then
 * stopped, and then the file is closed. Once an output has failed, its later writes do nothing.
 */
#include "rectool/export/mseed/mseed_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "rec2txt/iso_time.h"
#include "rectool/export/channel_pieces.h"
#include "rectool/export/mseed/mseed_lanes.h"
#include "rectool/export/output_names.h"
#include "rectool/output/channel_name.h"
#include "rectool/output/folders.h"
#include "rectool/output/messages.h"
#include "rectool/output/output.h"
#include "rectool/output/output_guard.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

// The one output: each channel's samples packed in a lane of its own.
class MseedOutput final : public FormatOutput {
  public:
    MseedOutput(const std::string& name, std::vector<MseedStream> streams, unsigned threads)
        : output_(Output::create(name)), lanes_(std::move(streams), threads, output_) {
        output_.writeBehind();
    }
    void write(std::string_view made) override {
        if (!ok()) {
            return;
        }
        std::string_view samples;
        const ChannelPiece piece = readChannelPiece(made, samples);
        // An output of one channel has one lane, whichever the channel.
        lanes_.add(lanes_.lanes() == 1 ? 0 : piece.group, piece.startMs, samples);
    }
    [[nodiscard]] bool ok() const override { return output_.ok() && lanes_.ok(); }
    // A failure of the lanes is reported as ENOMEM and goes before any error of the file.
    [[nodiscard]] int error() const override { return lanes_.ok() ? output_.error() : ENOMEM; }
    [[nodiscard]] bool close() override {
        const bool packed = output_.ok() && lanes_.finish();
        lanes_.stop();
        // close() stands left of && so that the file is closed even when packing failed.
        return output_.close() && packed;
    }
    [[nodiscard]] bool discard() override {
        lanes_.stop();
        return output_.discard();
    }

  private:
    // Must stay declared before lanes_, which is constructed from it and destroyed ahead of it.
    Output output_;
    MseedLanes lanes_;
};

// The files of one output by the day (or hour) of their samples, each
// packed in lanes of its own: a block's samples that cross midnight go to
// both days' files, so that no record spans it. A file is closed once
// every lane has gone past its span; one that a clock going back returns
// to is written on after what it holds.
class MseedSpanOutput final : public FormatOutput {
  public:
    MseedSpanOutput(std::function<std::string(rec2txt::UnixMs)> nameOf,
                    std::vector<MseedStream> streams, std::int64_t spanMs, OutputGuard guard,
                    unsigned threads)
        : nameOf_(std::move(nameOf)),
          streams_(std::move(streams)),
          spanMs_(spanMs),
          guard_(std::move(guard)),
          threads_(threads),
          laneEnds_(streams_.size(), std::numeric_limits<rec2txt::UnixMs>::min()) {}
    ~MseedSpanOutput() override {
        // For an output destroyed without close() or discard(), which both leave open_ empty.
        for (auto& [span, file] : open_) {
            file.lanes->stop();
        }
    }

    void write(std::string_view made) override;
    [[nodiscard]] bool ok() const override { return failure_.empty(); }
    [[nodiscard]] int error() const override { return error_; }
    [[nodiscard]] std::string failureText() const override { return failure_; }
    [[nodiscard]] bool close() override;
    // The files still open are not complete: removed.
    [[nodiscard]] bool discard() override;

  private:
    // The lanes are built on *output, so they are declared after it and destroyed first. Holding
    // the output by pointer keeps its address the same when a File is moved into the map.
    struct File {
        std::unique_ptr<Output> output;
        std::unique_ptr<MseedLanes> lanes;
        std::string name;
    };
    File* fileOf(rec2txt::UnixMs spanStart, rec2txt::UnixMs first);
    bool closeFile(File& file);
    void fail(const std::string& name, int error, const std::string& text);

    std::function<std::string(rec2txt::UnixMs)> nameOf_;
    std::vector<MseedStream> streams_;
    std::int64_t spanMs_;
    OutputGuard guard_;
    unsigned threads_;
    // Each starts at the lowest value, so a lane that has had no samples yet keeps every file
    // open.
    std::vector<rec2txt::UnixMs> laneEnds_;  // one interval after each lane's last sample
    // Keyed by the start of the span, so begin() is the earliest file.
    std::map<rec2txt::UnixMs, File> open_;
    // Names stay here after their file is closed; that is how fileOf knows to append.
    std::set<std::string> made_;  // the files this output created
    std::string failure_;
    int error_ = 0;
};

// Keeps the first failure only; its text, never empty, is what turns ok() false. An empty text
// argument asks for the general message made of the name and the errno.
void MseedSpanOutput::fail(const std::string& name, int error, const std::string& text) {
    if (failure_.empty()) {
        failure_ =
            text.empty() ? joined(name, ": cannot be written: ", std::strerror(error)) : text;
        error_ = error;
    }
}

// Returns the span's open file or opens it, and gives null once fail() has recorded why it could
// not. The name comes from the first sample to go in, not from the start of the span. The name is
// checked before any folder or file is made.
MseedSpanOutput::File* MseedSpanOutput::fileOf(rec2txt::UnixMs spanStart, rec2txt::UnixMs first) {
    if (auto at = open_.find(spanStart); at != open_.end()) {
        return &at->second;
    }
    File file;
    file.name = nameOf_(first);
    // The guard's copy has taken nothing: only what the run reads is refused.
    if (OutputGuard probe = guard_; const auto refused = probe.take(file.name)) {
        fail(file.name, EINVAL, *refused);
        return nullptr;
    }
    if (const int failed = makeFoldersFor(file.name); failed != 0) {
        fail(file.name, failed,
             joined(folderOf(file.name), ": cannot be made: ", std::strerror(failed)));
        return nullptr;
    }
    // insert() reports whether the name is new. A name made before belongs to a file closed
    // earlier, so it is appended to and keeps its records.
    const bool again = !made_.insert(file.name).second;
    file.output =
        std::make_unique<Output>(again ? Output::appendTo(file.name) : Output::create(file.name));
    if (!file.output->ok()) {
        fail(file.name, file.output->error(),
             joined(file.name, ": cannot be created: ", std::strerror(file.output->error())));
        return nullptr;
    }
    file.output->writeBehind();
    file.lanes = std::make_unique<MseedLanes>(streams_, threads_, *file.output);
    return &open_.emplace(spanStart, std::move(file)).first->second;
}

// The errno is taken before close(), so an earlier failure of the file is the one reported. Lanes
// that fail on a good file give ENOMEM, and a failure of close() alone gives the error found after
// it.
bool MseedSpanOutput::closeFile(File& file) {
    const bool packed = file.output->ok() && file.lanes->finish();
    file.lanes->stop();
    const int error = file.output->ok() ? 0 : file.output->error();
    const bool closed = file.output->close();
    if (!packed || !closed) {
        fail(file.name, error != 0 ? error : (packed ? file.output->error() : ENOMEM), "");
        return false;
    }
    return true;
}

// Cuts the piece at the ends of the spans and hands each part to its own file, then closes the
// files that no lane needs any more.
void MseedSpanOutput::write(std::string_view made) {
    if (!ok()) {
        return;
    }
    std::string_view samples;
    const ChannelPiece piece = readChannelPiece(made, samples);
    const std::size_t lane = streams_.size() == 1 ? 0 : piece.group;
    const std::int64_t ms = streams_[lane].msPerSample;
    rec2txt::UnixMs at = piece.startMs;
    while (!samples.empty()) {
        const rec2txt::UnixMs day = rec2txt::dayStart(at);
        // Spans are counted from the start of the day: with hourly files, an instant 5400000 ms
        // into its day falls in the span that begins at 3600000.
        const rec2txt::UnixMs spanStart = day + (at - day) / spanMs_ * spanMs_;
        // The samples that begin before the span ends, rounded up: with 25 ms left at 10 ms a
        // sample, (25 + 9) / 10 = 3, at 0, 10 and 20 ms. The instant lies inside the span, so this
        // is at least 1 and the loop moves on.
        const std::int64_t room = (spanStart + spanMs_ - at + ms - 1) / ms;
        // The view is measured in bytes, 2 to a sample.
        const std::size_t take = std::min(samples.size(), static_cast<std::size_t>(room) * 2);
        File* file = fileOf(spanStart, at);
        if (file == nullptr) {
            return;
        }
        file->lanes->add(lane, at, samples.substr(0, take));
        if (!file->output->ok() || !file->lanes->ok()) {
            fail(file->name, file->lanes->ok() ? file->output->error() : ENOMEM, "");
            return;
        }
        at += static_cast<std::int64_t>(take / 2) * ms;
        samples.remove_prefix(take);
    }
    // The maximum keeps a clock that goes back from lowering the lane's end.
    laneEnds_[lane] = std::max(laneEnds_[lane], at);
    // The files that every lane has gone past.
    const rec2txt::UnixMs past = *std::min_element(laneEnds_.begin(), laneEnds_.end());
    // The slowest lane decides: with daily files, one lane in day 3 and another in day 2, day 1 is
    // closed and day 2 stays open. A file reopened for a clock gone back is closed again in the
    // same write, because the lane ends never fall.
    while (!open_.empty() && open_.begin()->first + spanMs_ <= past) {
        const bool closed = closeFile(open_.begin()->second);
        // Erased even when closing failed, so that close() does not meet it again.
        open_.erase(open_.begin());
        if (!closed) {
            return;
        }
    }
}

bool MseedSpanOutput::discard() {
    bool removed = false;
    for (auto& [span, file] : open_) {
        file.lanes->stop();
        // discard() stands left of || so that it runs for each open file, not just until one was
        // removed. Files closed earlier stay on disk.
        removed = file.output->discard() || removed;
    }
    open_.clear();
    return removed;
}

bool MseedSpanOutput::close() {
    bool closed = ok();
    for (auto& [span, file] : open_) {
        // closeFile() stands left of && so that one failure does not leave the other files
        // unclosed.
        closed = closeFile(file) && closed;
    }
    open_.clear();
    return closed && ok();
}

}  // namespace

// Makes one stream for each channel code, so the codes must come in the order of the layout's
// selected channels: a group's number indexes both. The loop reads layout_, as the parameter has
// been moved from.
MseedFormat::MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                         std::int32_t recordLength, std::string path, unsigned threads)
    : layout_(std::move(layout)), codes_(codes), path_(std::move(path)), threads_(threads) {
    for (const std::string& channel : codes.channels) {
        streams_.push_back({codes.network, codes.station, codes.location, channel,
                            layout_.sampleRate, layout_.msPerSample, encoding, recordLength});
    }
    prepareMseedPacking();
}

// Delegates with an empty path, which outputName ignores once a pattern is set.
MseedFormat::MseedFormat(FieldLayout layout, const StationCodes& codes, MseedEncoding encoding,
                         std::int32_t recordLength, NamePattern pattern, OutputGuard guard,
                         unsigned threads)
    : MseedFormat(std::move(layout), codes, encoding, recordLength, std::string(), threads) {
    perChannel_ = patternHasChannel(pattern);
    bySegment_ = patternHasSegment(pattern);
    if (patternHasDay(pattern)) {
        // The hour counts only in a pattern that patternHasDay accepts.
        spanMs_ = patternHas(pattern, "hour") ? 3600000 : 86400000;
    }
    // Moved only now, since the tests above still read it.
    pattern_ = std::move(pattern);
    guard_ = std::move(guard);
}

std::string MseedFormat::outputName(std::size_t output, std::int32_t segment,
                                    rec2txt::UnixMs start) const {
    if (!pattern_) {
        return path_;
    }
    const std::int32_t channel = perChannel_ ? layout_.channels[output] : 0;
    // An output of several channels passes channel 0 and an empty code.
    return expandPattern(
        *pattern_, {channel, segment, start, perChannel_ ? codes_.channels[output] : std::string(),
                    codes_.network, codes_.station, codes_.location});
}

std::string MseedFormat::outputChannelName(std::size_t output) const {
    if (!perChannel_) {
        return {};
    }
    return channelName(
        layout_.channels[output],
        TraceCodes{codes_.network, codes_.station, codes_.location, codes_.channels[output]});
}

std::vector<MseedStream> MseedFormat::streamsOf(std::size_t output) const {
    if (!perChannel_) {
        return streams_;
    }
    // A single stream means a single lane, which is why the outputs' write uses lane 0 then.
    return {streams_[output]};
}

// Files of a day or an hour hold two days' lanes at once, where a block
// crosses midnight.
std::size_t MseedFormat::outputMemory() const {
    const std::size_t files = spanMs_ > 0 ? 2 : 1;
    // The first stream's record length serves for all, since the constructor gives each the same.
    return files * (kOutputMemory +
                    MseedLanes::memoryBound(streams_.size(), toolkit::threadCount(threads_),
                                            streams_.empty() ? 0 : streams_.front().recordLength));
}

std::size_t MseedFormat::groupCapacity() const {
    return channelPieceCapacity(layout_);
}

char* MseedFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                        rec2txt::SampleRange wanted, std::span<const std::int16_t> samples) const {
    return makeChannelPiece(layout_, group, at, block, wanted, samples);
}

std::unique_ptr<FormatOutput> MseedFormat::open(std::size_t output, const std::string& name,
                                                rec2txt::UnixMs) {
    // Output 0 marks a new segment, so it has to be opened before the segment's other outputs for
    // them to share its number.
    if (output == 0) {
        ++segment_;
    }
    const unsigned threads = toolkit::threadCount(threads_);
    if (spanMs_ == 0) {
        return std::make_unique<MseedOutput>(name, streamsOf(output), threads);
    }
    // A copy, because segment_ moves on while this output may still be naming files. The lambda
    // also holds this, so the format must outlive the outputs it opens.
    const std::int32_t segment = segment_;
    auto nameOf = [this, output, segment](rec2txt::UnixMs first) {
        return outputName(output, segment, first);
    };
    // guard_ is set by the pattern constructor, the same one that sets a span, so it holds a value
    // here.
    return std::make_unique<MseedSpanOutput>(std::move(nameOf), streamsOf(output), spanMs_, *guard_,
                                             threads);
}

}  // namespace rectool
