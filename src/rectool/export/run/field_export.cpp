/*
 * Writes one segment held in memory to its outputs, packing pieces of it on several threads and
 * writing them in order. runSegmentExport has the settings checked by planFieldSettings, makes the
 * format's writer and takes a SegmentWriter through open, write and close. The threads only fill
 * separate buffers; the outputs are touched by the calling thread alone. failed_ links the steps:
 * it stops further batches, makes close return false and keeps a second output failure from being
 * reported.
 */
#include "rectool/export/run/field_export.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "rectool/export/field_layout.h"
#include "rectool/export/group_texts.h"
#include "rectool/export/run/walk_job.h"
#include "rectool/output/messages.h"
#include "rectool/output/output_guard.h"
#include "toolkit/cpu_count.h"

namespace rectool {

namespace {

// The rows of a segment that one call hands the writer: about five minutes
// at 100 per second, so that few records are left partly filled.
constexpr std::int32_t kSegmentRowsPerCall = 32768;

// What the writer makes of consecutive pieces of a segment, several at
// once, written in order.
class SegmentWriter {
  public:
    // Six samples of two channels make three rows; the max avoids a division by zero when there
    // are no channels. rows_ is computed from columns_, so columns_ must stay declared before it.
    SegmentWriter(const SegmentSamples& segment, FormatWriter& format, ExportReport& report)
        : segment_(segment),
          format_(format),
          report_(report),
          columns_(segment.channels.size()),
          rows_(segment.rows.size() / std::max<std::size_t>(columns_, 1)) {}

    bool open(const std::vector<int>& recordings, const std::optional<std::string>& stationFile);
    bool write(unsigned threads);
    bool close();

  private:
    // Runs on several threads at once, so it may change no member and writes only to the buffer it
    // is given.
    bool make(std::size_t piece, std::vector<char>& made) const;
    bool fail(std::size_t output, const char* what);

    const SegmentSamples& segment_;
    FormatWriter& format_;
    ExportReport& report_;
    std::size_t columns_;
    std::size_t rows_;
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<FormatOutput>> outputs_;
    bool failed_ = false;
};

// Reports the first failure only and returns false each time, so that callers can return its
// result directly. `what` completes the phrase "cannot be", as in "created" or "written".
bool SegmentWriter::fail(std::size_t output, const char* what) {
    if (!failed_) {
        const int error = outputs_[output]->error();
        report_.outputFailed(
            names_[output], error,
            joined(names_[output], ": cannot be ", what, ": ", std::strerror(error)));
    }
    failed_ = true;
    return false;
}

bool SegmentWriter::open(const std::vector<int>& recordings,
                         const std::optional<std::string>& stationFile) {
    OutputGuard guard(recordings);
    if (stationFile) {
        guard.alsoReads(*stationFile, "the station file");
    }
    // All names are taken before any output is opened, so a refusal of the third leaves the first
    // two uncreated. A refusal does not set failed_: close then finds no outputs and returns true,
    // and the caller must go by the result of open.
    for (std::size_t o = 0; o < format_.outputs(); ++o) {
        names_.push_back(format_.outputName(o, 1, segment_.startMs));
        if (const std::optional<std::string> refused = guard.take(names_.back())) {
            report_.refused(*refused);
            return false;
        }
    }
    format_.setOrigin(segment_.startMs);
    for (std::size_t o = 0; o < format_.outputs(); ++o) {
        report_.created(names_[o]);
        // Stored before it is tested, because fail reads the error from outputs_ at the same
        // index.
        outputs_.push_back(format_.open(o, names_[o], segment_.startMs));
        if (!outputs_.back()->ok()) {
            return fail(o, "created");
        }
    }
    return true;
}

bool SegmentWriter::make(std::size_t piece, std::vector<char>& made) const {
    // With 70000 rows, piece 2 starts at row 65536 and holds the remaining 4464. At 10 ms a sample
    // its block starts 655360 ms after the segment; the cast keeps that product in 64 bits.
    const std::size_t first = piece * kSegmentRowsPerCall;
    const std::size_t count = std::min<std::size_t>(kSegmentRowsPerCall, rows_ - first);
    rec2txt::TimelineBlock block;
    block.start = segment_.startMs + static_cast<std::int64_t>(first) * segment_.msPerSample;
    block.info.samplesPerChannel = static_cast<std::int32_t>(count);
    const rec2txt::SampleRange wanted{0, static_cast<std::int32_t>(count)};
    const auto samples = segment_.rows.subspan(first * columns_, count * columns_);
    // Sized for the fullest case first, since format_.make writes through a bare pointer, and cut
    // to the length really used at the end. Each group's end is recorded before the cursor is
    // asked for the next.
    made.resize(groupTextsCapacity(format_.groups(), format_.groupCapacity()));
    GroupTextsWriter texts(made, format_.groups());
    for (std::size_t g = 0; g < format_.groups(); ++g) {
        char* end = format_.make(g, texts.cursor(), block, wanted, samples);
        if (end == nullptr) {
            return false;
        }
        texts.close(g, end);
    }
    made.resize(texts.size());
    return true;
}

bool SegmentWriter::write(unsigned threads) {
    // Rounded up: 70000 rows give 3 pieces, and no rows give none, so the loop is skipped. Workers
    // stay between 1 and the number of pieces, so 8 threads for 3 pieces come down to 3.
    const std::size_t pieces = (rows_ + kSegmentRowsPerCall - 1) / kSegmentRowsPerCall;
    const std::size_t workers =
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(pieces, 1));
    // Two buffers a worker bound the memory whatever the segment's length, and they are used again
    // for each batch.
    std::vector<std::vector<char>> made(2 * workers);
    for (std::size_t batch = 0; batch < pieces && !failed_; batch += made.size()) {
        const std::size_t count = std::min(made.size(), pieces - batch);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> lacking{false};
        const auto work = [&] {
            // The atomic counter gives each index to one thread only, so the buffers need no lock.
            // Pieces may be finished in any order, as they are written by index later.
            for (std::size_t k = next++; k < count; k = next++) {
                if (!make(batch + k, made[k])) {
                    lacking = true;
                }
            }
        };
        std::vector<std::thread> helpers;
        // Reserved in advance so that adding a helper cannot make the vector reallocate, and
        // perhaps throw, while threads are running; destroying a joinable std::thread ends the
        // program.
        helpers.reserve(workers);
        // Fewer helpers where the system has no more threads to give.
        try {
            // Counts from 1 because the calling thread is a worker itself. It completes the batch
            // even if no helper could be started.
            for (std::size_t w = 1; w < std::min(workers, count); ++w) {
                helpers.emplace_back(work);
            }
        } catch (const std::system_error&) {
        }
        work();
        // The joins must come before lacking and the buffers are read, as they make the helpers'
        // results visible here.
        for (std::thread& helper : helpers) {
            helper.join();
        }
        // One piece that could not be made drops its whole batch, while earlier batches are
        // already written. Setting failed_ makes close return false as well.
        if (lacking) {
            const rec2txt::Status status = rec2txt::failed(rec2txt::Error::outOfMemory);
            report_.recordingFailed(status, "", describeFailure(status));
            failed_ = true;
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const bool written = forEachGroupText(
                made[k], format_.groups(), [this](std::size_t g, std::string_view text) {
                    const std::size_t o = format_.outputOf(g);
                    outputs_[o]->write(text);
                    return outputs_[o]->ok() || fail(o, "written");
                });
            if (!written) {
                return false;
            }
        }
    }
    return !failed_;
}

bool SegmentWriter::close() {
    bool ok = !failed_;
    // Goes on after a failure, so that every opened output gets closed. An error that shows only
    // at closing counts as a failed write.
    for (std::size_t o = 0; o < outputs_.size(); ++o) {
        if (!outputs_[o]->close()) {
            ok = fail(o, "written") && ok;
        }
    }
    return ok;
}

// The segment as a station is matched with it: its channels of the
// recording's, its rate and its span.
DescribedRecordings describedSegment(const SegmentSamples& segment) {
    DescribedRecordings described;
    // The empty case is kept away from max_element, whose result could not be dereferenced there.
    // Channels 2 and 5 without a given count yield 5.
    described.numChannels =
        segment.numChannels > 0 || segment.channels.empty()
            ? segment.numChannels
            : *std::max_element(segment.channels.begin(), segment.channels.end());
    described.sampleRate = segment.sampleRate;
    described.channels = segment.channels;
    if (!segment.rows.empty() && !segment.channels.empty()) {
        described.first = segment.startMs;
        const auto rows = static_cast<std::int64_t>(segment.rows.size() / segment.channels.size());
        // The last row's own instant, not the end of its interval: 100 rows at 10 ms end 990 ms
        // after the start. The lambda holds it by value because it outlives this function.
        const rec2txt::UnixMs last = segment.startMs + (rows - 1) * segment.msPerSample;
        described.last = [last](std::string&) { return std::optional(last); };
    }
    return described;
}

}  // namespace

int runSegmentExport(const SegmentSamples& segment, const FieldExport& request,
                     const std::vector<int>& recordings, ExportReport& report) {
    FieldLayout layout{static_cast<std::int32_t>(segment.channels.size()),
                       segment.channels,
                       {},
                       segment.sampleRate,
                       segment.msPerSample,
                       kSegmentRowsPerCall};
    // Columns are counted from 0 within rows, not by channel number: channels 3 and 7 are columns
    // 0 and 1. The layout's row limit is the same constant by which write cuts its pieces, and the
    // two must agree.
    for (std::size_t c = 0; c < segment.channels.size(); ++c) {
        layout.columns.push_back(static_cast<std::int32_t>(c));
    }
    const auto settings = planFieldSettings(request, describedSegment(segment), report);
    if (!settings) {
        return 1;
    }
    const auto format = makeFieldWriter(*settings, std::move(layout), request.threads);
    SegmentWriter writer(segment, *format, report);
    // A failed open skips the write, but close runs in either case, for the outputs opened before
    // the failure.
    const bool written = writer.open(recordings, request.station.file) &&
                         writer.write(toolkit::threadCount(request.threads));
    const bool closed = writer.close();
    return written && closed ? 0 : 1;
}

}  // namespace rectool
