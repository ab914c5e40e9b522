// The compiled part of rectool.open_many: several recordings opened as one
// timeline, scanned once in C++, with the tables of one recording and a
// recording beside each block, and reads that open one recording at a time.

#include "timeline_module.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archiving.h"
#include "block_decoding.h"
#include "field_writing.h"
#include "module_arguments.h"
#include "module_failure.h"
#include "segments.h"
#include "timeline_set.h"
#include "timeline_tables.h"

namespace recpy {

namespace {

// A disagreement between recordings, raised as ValueError naming both.
[[noreturn]] void refuse(const SetRefusal& refusal) {
    // A disagreement has its own text and no failing status, so it is told apart by that text
    // being there. The path is bytes and goes through os.fsdecode to be readable in the message.
    if (!refusal.disagreement.empty()) {
        const py::str path = py::module_::import("os").attr("fsdecode")(py::bytes(refusal.path));
        throw py::value_error(path.cast<std::string>() + ": " + refusal.disagreement);
    }
    // The header fields go along when the file could be opened but its header was refused;
    // otherwise None takes their place.
    throw Failure{refusal.status, refusal.path,
                  refusal.recording ? py::object(headerFields(*refusal.recording)) : py::none()};
}

// Several recordings held as one timeline. The constructor opens, orders and scans them, and
// afterwards only open_ changes, which is why the reading methods can use members_, shape_ and
// scan_ with the GIL released. No file is kept open apart from the one in open_; other reads open
// recordings again by path and fail if the header no longer fits.
class OpenTimeline {
  public:
    // paths: as the system takes them, bytes. leaveOut: salvage's leaving
    // out of what cannot be opened or has an unusable header.
    OpenTimeline(const std::vector<std::string>& paths, bool leaveOut) {
        // The lambda limits how long the GIL is released: it is held again once the lambda
        // returns, before refuse makes Python objects. Nothing inside may touch Python.
        SetOpening opening = [&] {
            const py::gil_scoped_release unlocked;
            return openSet(paths, leaveOut);
        }();
        if (opening.refusal) {
            refuse(*opening.refusal);
        }
        // The members arrive sorted by time, while the shape comes from the first usable path in
        // the order given.
        members_ = std::move(opening.members);
        shape_ = opening.shape;
        // Only the path and status are kept; the Python errors are made afresh when leftOut is
        // asked for.
        for (const SetRefusal& left : opening.leftOut) {
            leftOut_.emplace_back(left.path, left.status);
        }
        // With no paths, or with all of them left out, the timeline is empty: the scan has no
        // blocks and the header stays None.
        if (members_.empty()) {
            return;
        }
        // Besides scan_, this fills in the block and trailing byte counts of members_, which
        // members() reports.
        const std::optional<MemberFailure> failure = [&] {
            const py::gil_scoped_release unlocked;
            return scanSet(members_, shape_, scan_);
        }();
        if (failure) {
            throw Failure{failure->status, members_[failure->member].path};
        }
        // The header shown to Python is that of the earliest recording, not of the first path
        // given. The scan has closed its files, so this one is opened again, which can fail too.
        const rec2txt::Result<rec2txt::Recording> first = openMember(members_.front(), shape_);
        if (!first) {
            throw Failure{first.status(), members_.front().path};
        }
        header_ = headerFields(*first);
    }

    [[nodiscard]] py::object header() const { return header_; }

    // (path, first full time or None, bytes, good blocks, trailing bytes) each.
    [[nodiscard]] py::list members() const {
        py::list out;
        for (const SetMember& m : members_) {
            // The path goes back as bytes. A std::string would be decoded as UTF-8, which fails
            // for a file name that is not valid UTF-8.
            out.append(
                py::make_tuple(py::bytes(m.path), m.firstTime, m.bytes, m.blocks, m.trailingBytes));
        }
        return out;
    }

    // What was left out: rectool.RecordingError each, to be warned of.
    [[nodiscard]] py::list leftOut() const {
        py::list out;
        for (const auto& [path, status] : leftOut_) {
            out.append(recordingError(status, path, py::none()));
        }
        return out;
    }

    // The sum over all the recordings; members() has the count of each.
    [[nodiscard]] std::uint64_t trailingBytes() const { return scan_.scan.trailingBytes; }
    [[nodiscard]] std::optional<std::int64_t> firstBlockStart() const {
        return scan_.scan.firstBlockStart;
    }

    [[nodiscard]] py::array blocks() const { return timelineBlockTable(scan_); }
    [[nodiscard]] py::array gaps() const { return timelineGapTable(scan_, shape_.msPerSample); }
    [[nodiscard]] py::array overlaps() const {
        return timelineOverlapTable(scan_, shape_.msPerSample);
    }
    [[nodiscard]] py::array timeSteps() const { return timelineTimeStepTable(scan_); }
    [[nodiscard]] py::array damage() const { return timelineDamageTable(scan_); }
    [[nodiscard]] py::array alarms() const { return timelineAlarmTable(scan_); }
    [[nodiscard]] py::array statusRuns() const { return timelineStatusRunTable(scan_); }

    // The stretches a window takes: for each, a list of (block index, first
    // sample, count), the block index counting the timeline's blocks.
    [[nodiscard]] py::list plan(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                bool salvage) const {
        return planList(planOf(start, end, salvage));
    }

    // Each stretch as (times, data), as one recording's read gives them.
    [[nodiscard]] py::list read(const std::vector<std::int32_t>& channels,
                                std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                bool salvage, unsigned threads) const {
        checkChannels(channels);
        // The jobs and files run in parallel: files[i] is the index in members_ of the recording
        // that holds the block of jobs[i].
        std::vector<DecodeJob> jobs;
        std::vector<std::uint32_t> files;
        py::list segments;
        for (const SegmentPlan& segment : planOf(start, end, salvage)) {
            py::array_t<std::int64_t> times(segment.rows);
            // One row per sample and one column per channel, in C order, so a part's samples fill
            // adjoining memory from its first row on.
            py::array_t<std::int16_t> data(
                {segment.rows, static_cast<py::ssize_t>(channels.size())});
            for (const BlockPart& part : segment.parts) {
                // The job holds bare pointers into the two arrays and into the scan. part.row is
                // where the part starts in its segment: parts at rows 0 and 500 fill the same
                // arrays one after the other.
                jobs.push_back({&scan_.scan.blocks[part.block], part.samples,
                                data.mutable_data(part.row, 0), times.mutable_data(part.row)});
                files.push_back(scan_.blockFile[part.block]);
            }
            // The list holds references to the arrays, which keeps their memory alive after this
            // pass of the loop; the pointers in the jobs rely on that until decode returns.
            segments.append(py::make_tuple(times, data));
        }
        // All segments are decoded in one call, so that neighbouring jobs of one recording share
        // one opening of it, even across segments.
        decode(jobs, files, channels, threads);
        return segments;
    }

    // The samples first to first + count - 1 of one block.
    [[nodiscard]] py::tuple readBlock(std::size_t block, std::int32_t first, std::int32_t count,
                                      const std::vector<std::int32_t>& channels) const {
        checkChannels(channels);
        // The block index is tested first, as the last test uses it. Subtracting keeps first +
        // count from overflowing: in a block of 100 samples, first 90 leaves 10, so a count of 10
        // passes and 11 is refused. A first beyond the block leaves a negative number, which any
        // count exceeds.
        if (block >= scan_.scan.blocks.size() || first < 0 || count < 1 ||
            count > scan_.scan.blocks[block].block.samplesPerChannel() - first) {
            throw py::index_error("no such samples of the block");
        }
        py::array_t<std::int64_t> times(count);
        py::array_t<std::int16_t> data(
            {py::ssize_t{count}, static_cast<py::ssize_t>(channels.size())});
        const DecodeJob job{&scan_.scan.blocks[block],
                            {first, count},
                            data.mutable_data(0, 0),
                            times.mutable_data(0)};
        const std::uint32_t file = scan_.blockFile[block];
        rec2txt::Status status;
        {
            // The GIL is given up before decodeOneBlock waits for openMutex_, so a thread waiting
            // its turn does not hold up the rest of Python. The mutex is free again before the GIL
            // is taken back, so neither is waited for while holding the other.
            const py::gil_scoped_release unlocked;
            status = decodeOneBlock(job, file, channels);
        }
        // Thrown only here, with the GIL held again.
        if (!status.ok()) {
            throw Failure{status, members_[file].path};
        }
        return py::make_tuple(times, data);
    }

    // The channels of a window archived, over the recordings as rectool
    // archive takes them; the report as JSON text.
    [[nodiscard]] std::string archive(const std::vector<std::int32_t>& channels,
                                      std::optional<std::int64_t> start,
                                      std::optional<std::int64_t> end, bool salvage,
                                      const py::dict& options) const {
        checkChannels(channels);
        auto [set, recordings] = setOfMembers();
        return archiveSet(set, channels, start, end, salvage, options);
    }

    // The channels of a window as miniSEED or SAC, over the recordings as
    // rectool export takes them; the paths created.
    [[nodiscard]] py::list write(const std::vector<std::int32_t>& channels,
                                 std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                 bool salvage, const py::dict& options) const {
        checkChannels(channels);
        auto [set, recordings] = setOfMembers();
        return writeSet(std::move(set), std::move(recordings), channels, start, end, salvage,
                        writeOptionsOf(options));
    }

  private:
    // The recordings, walked again by their paths, and every one named,
    // those left out too, which no output may be either.
    [[nodiscard]] std::pair<rectool::RecordingSet, std::vector<std::string>> setOfMembers() const {
        // The members are copied in timeline order. The set holds paths and not open files.
        rectool::RecordingSet set;
        set.header = shape_;
        std::vector<std::string> recordings;
        for (const SetMember& member : members_) {
            set.members.push_back({member.path, member.firstTime, member.bytes});
            recordings.push_back(member.path);
        }
        for (const auto& left : leftOut_) {
            recordings.push_back(left.first);
        }
        return {std::move(set), std::move(recordings)};
    }

    // A start or end of None arrives as an empty optional and is passed on as such. The block
    // indexes in the plan count scan_.scan.blocks, and scan_.blockFile is indexed the same way.
    [[nodiscard]] std::vector<SegmentPlan> planOf(std::optional<std::int64_t> start,
                                                  std::optional<std::int64_t> end,
                                                  bool salvage) const {
        return planSegments(scan_.scan, rec2txt::TimeWindow{start, end}, shape_.msPerSample,
                            salvage);
    }

    // Called first by each method that takes channels, before any array is made or file opened.
    // The qualified name is needed, since this method hides the function of the same name.
    void checkChannels(const std::vector<std::int32_t>& channels) const {
        recpy::checkChannels(channels, shape_.numChannels);
    }

    // jobs and files must be of equal length. On failure the exception names the recording
    // concerned, and the arrays filled so far are dropped with the caller's list.
    void decode(std::span<const DecodeJob> jobs, std::span<const std::uint32_t> files,
                const std::vector<std::int32_t>& channels, unsigned threads) const {
        std::optional<MemberFailure> failure;
        {
            const py::gil_scoped_release unlocked;
            failure = decodeSetBlocks(members_, shape_, jobs, files, channels, threads);
        }
        if (failure) {
            throw Failure{failure->status, members_[failure->member].path};
        }
    }

    // Block by block, the recording read last stays open for the next;
    // threads that read at once take turns with it.
    rec2txt::Status decodeOneBlock(const DecodeJob& job, std::uint32_t file,
                                   std::span<const std::int32_t> channels) const {
        // Held through the decoding as well as the opening, because another thread asking for a
        // different recording would close the one in use.
        const std::lock_guard lock(openMutex_);
        if (!open_ || open_->first != file) {
            // Closes the old recording before the next is opened. If that opening fails, open_
            // stays empty and the next call tries again. Blocks of recordings 0, 0 and 1 in turn
            // cause two openings.
            open_.reset();
            rec2txt::Result<rec2txt::Recording> recording = openMember(members_[file], shape_);
            if (!recording) {
                return recording.status();
            }
            open_.emplace(file, std::move(*recording));
        }
        return decodeBlocks(open_->second, std::span(&job, 1), channels, 1);
    }

    // In timeline order. A position here is the file number used by scan_.blockFile and by open_,
    // so the order must not change once the scan is made.
    std::vector<SetMember> members_;
    // Stands for all the members, since openSet refuses a recording that disagrees with it and
    // openMember checks again at each opening.
    rec2txt::FileHeader shape_{};
    std::vector<std::pair<std::string, rec2txt::Status>> leftOut_;
    SetScan scan_;
    py::object header_ = py::none();
    // Guards open_. Both are mutable because reading a block is const to callers, though it may
    // swap the recording that is kept open.
    mutable std::mutex openMutex_;
    mutable std::optional<std::pair<std::uint32_t, rec2txt::Recording>> open_;
};

}  // namespace

// The dtypes come first, so they are there before any Timeline can be asked for a table. The
// tables are methods that make their array at each call, while the plain facts about the timeline
// are properties.
void addTimelineBindings(py::module_& module) {
    addTimelineTableDtypes(module);
    py::class_<OpenTimeline>(module, "Timeline")
        .def(py::init<const std::vector<std::string>&, bool>(), py::arg("paths"),
             py::arg("leave_out"))
        .def_property_readonly("header", &OpenTimeline::header)
        .def_property_readonly("members", &OpenTimeline::members)
        .def_property_readonly("left_out", &OpenTimeline::leftOut)
        .def_property_readonly("trailing_bytes", &OpenTimeline::trailingBytes)
        .def_property_readonly("first_block_start", &OpenTimeline::firstBlockStart)
        .def("blocks", &OpenTimeline::blocks)
        .def("gaps", &OpenTimeline::gaps)
        .def("overlaps", &OpenTimeline::overlaps)
        .def("time_steps", &OpenTimeline::timeSteps)
        .def("damage", &OpenTimeline::damage)
        .def("alarms", &OpenTimeline::alarms)
        .def("status_runs", &OpenTimeline::statusRuns)
        .def("plan", &OpenTimeline::plan, py::arg("start"), py::arg("end"), py::arg("salvage"))
        .def("read", &OpenTimeline::read, py::arg("channels"), py::arg("start"), py::arg("end"),
             py::arg("salvage"), py::arg("threads") = 0)
        .def("read_block", &OpenTimeline::readBlock, py::arg("block"), py::arg("first"),
             py::arg("count"), py::arg("channels"))
        .def("archive", &OpenTimeline::archive, py::arg("channels"), py::arg("start"),
             py::arg("end"), py::arg("salvage"), py::arg("options"))
        .def("write", &OpenTimeline::write, py::arg("channels"), py::arg("start"), py::arg("end"),
             py::arg("salvage"), py::arg("options"));
}

}  // namespace recpy
