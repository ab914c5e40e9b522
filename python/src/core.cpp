// The compiled part of the rectool package: a recording opened and scanned
// once, its blocks and seams as columns of NumPy arrays, and reads that
// decode straight into the arrays they return. Times are ms since 1970; the
// Python layer gives them their types.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <rec2txt/rec2txt.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "block_decoding.h"
#include "scan.h"
#include "segments.h"

namespace py = pybind11;

namespace rectool {

namespace {

// A failure of the library, raised in Python as rectool.RecordingError.
struct Failure {
    rec2txt::Status status;
    std::string path;
    py::object header = py::none();  // for a header that blocks cannot be read with
};

// A block's row of Recording.blocks, its fields named as in Python.
struct BlockRow {
    std::uint64_t number;
    std::uint64_t offset;
    std::uint16_t check_id;
    std::uint16_t status_flags;
    std::uint8_t alarm_chans[rec2txt::kMaxChannels];  // NOLINT: a field of a NumPy record
    std::uint32_t block_date;
    std::uint32_t block_tick;
    std::int32_t block_size;
    std::int64_t payload_length;
    std::int32_t sample_count;
    std::int32_t samples;
    std::int64_t full_time;  // ms since 1970
    bool date_agrees;
};

py::dict headerFields(const rec2txt::Recording& recording) {
    const rec2txt::FileHeader& h = recording.header();
    py::list problems;
    for (const rec2txt::Error problem : rec2txt::headerProblems(h)) {
        problems.append(rec2txt::errorName(problem));
    }
    py::dict fields;
    fields["header_check"] = h.headerCheck;
    fields["sample_rate"] = h.sampleRate;
    fields["samples_per_second"] = h.samplesPerSecond;
    fields["num_channels"] = h.numChannels;
    fields["num_blocks"] = h.numBlocks;
    fields["last_block_size"] = h.lastBlockSize;
    fields["first_block_time"] = h.firstBlockTime;
    fields["last_block_time"] = h.lastBlockTime;
    fields["last_file_offset"] = h.lastFileOffset;
    fields["ms_per_sample"] = h.msPerSample;
    fields["flag_len"] = h.flagLen;
    fields["payload_capacity"] = h.payloadCapacity;
    fields["sample_capacity"] = h.sampleCapacity;
    fields["block_table"] = py::bytes(reinterpret_cast<const char*>(recording.blockTable().data()),
                                      recording.blockTable().size());
    fields["problems"] = problems;
    return fields;
}

class OpenRecording {
  public:
    explicit OpenRecording(const std::string& path) : path_(path), recording_(open(path)) {
        if (const rec2txt::Status usable = rec2txt::checkHeader(recording_.header());
            !usable.ok()) {
            throw Failure{usable, path_, headerFields(recording_)};
        }
        rec2txt::Result<Scan> scanned = [&] {
            const py::gil_scoped_release unlocked;
            return scanRecording(recording_);
        }();
        if (!scanned) {
            throw Failure{scanned.status(), path_};
        }
        scan_ = std::move(*scanned);
    }

    [[nodiscard]] py::dict header() const { return headerFields(recording_); }
    [[nodiscard]] std::uint64_t trailingBytes() const { return scan_.trailingBytes; }

    // One row a block; the Python layer names the types of its fields.
    [[nodiscard]] py::array_t<BlockRow> blocks() const {
        py::array_t<BlockRow> rows(static_cast<py::ssize_t>(scan_.blocks.size()));
        BlockRow* row = rows.mutable_data();
        for (const ScannedBlock& b : scan_.blocks) {
            const rec2txt::InfoBlock& info = b.info.info;
            *row = BlockRow{b.info.number,
                            b.info.offset,
                            info.checkId,
                            info.statusFlags,
                            {},
                            info.blockDate,
                            info.blockTick,
                            info.blockSize,
                            b.info.payloadLength,
                            b.info.sampleCount,
                            b.info.samplesPerChannel,
                            b.start,
                            rec2txt::dateAgreesWithTick(info.blockDate, info.blockTick)};
            std::copy(info.alarmChans.begin(), info.alarmChans.end(), row->alarm_chans);
            ++row;
        }
        return rows;
    }

    // Every gap and overlap between a block and the last block with samples
    // before it, damage between them or not: (is_gap, block before, block, its last sample, start,
    // gap_ms, missing_samples).
    [[nodiscard]] py::list seams() const {
        const std::int32_t ms = recording_.header().msPerSample;
        py::list seams;
        for (const ScannedBlock& b : scan_.blocks) {
            if (b.continuity.seam == rec2txt::Seam::continuous || !b.previous) {
                continue;
            }
            const ScannedBlock& before = scan_.blocks[*b.previous];
            seams.append(py::make_tuple(b.continuity.seam == rec2txt::Seam::gap, before.info.number,
                                        b.info.number, before.lastSample(ms), b.start,
                                        b.continuity.gapMs, b.continuity.missingSamples));
        }
        return seams;
    }

    // (block, offset, error name, description, resume offset or None, skipped bytes).
    [[nodiscard]] py::list damage() const {
        py::list damage;
        for (const Damage& d : scan_.damage) {
            damage.append(py::make_tuple(d.block, d.offset, rec2txt::errorName(d.reason),
                                         rec2txt::describe(d.reason), d.resumeOffset,
                                         d.skippedBytes));
        }
        return damage;
    }

    // The stretches a window takes: for each, a list of (block index, first
    // sample, count).
    [[nodiscard]] py::list plan(std::optional<std::int64_t> start,
                                std::optional<std::int64_t> end) const {
        py::list segments;
        for (const SegmentPlan& segment : planOf(start, end)) {
            py::list parts;
            for (const BlockPart& part : segment.parts) {
                parts.append(py::make_tuple(part.block, part.samples.first, part.samples.count));
            }
            segments.append(parts);
        }
        return segments;
    }

    // Each stretch as (times, data): int64 ms and int16 rows of the channels.
    [[nodiscard]] py::list read(const std::vector<std::int32_t>& channels,
                                std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                unsigned threads) const {
        checkChannels(channels);
        std::vector<DecodeJob> jobs;
        py::list segments;
        for (const SegmentPlan& segment : planOf(start, end)) {
            py::array_t<std::int64_t> times(segment.rows);
            py::array_t<std::int16_t> data(
                {segment.rows, static_cast<py::ssize_t>(channels.size())});
            for (const BlockPart& part : segment.parts) {
                jobs.push_back({&scan_.blocks[part.block], part.samples,
                                data.mutable_data(part.row, 0), times.mutable_data(part.row)});
            }
            segments.append(py::make_tuple(times, data));
        }
        decode(jobs, channels, threads);
        return segments;
    }

    // The samples first to first + count - 1 of one block, as read() gives a stretch.
    [[nodiscard]] py::tuple readBlock(std::size_t block, std::int32_t first, std::int32_t count,
                                      const std::vector<std::int32_t>& channels) const {
        checkChannels(channels);
        if (block >= scan_.blocks.size() || first < 0 || count < 1 ||
            count > scan_.blocks[block].info.samplesPerChannel - first) {
            throw py::index_error("no such samples of the block");
        }
        py::array_t<std::int64_t> times(count);
        py::array_t<std::int16_t> data(
            {py::ssize_t{count}, static_cast<py::ssize_t>(channels.size())});
        const DecodeJob job{
            &scan_.blocks[block], {first, count}, data.mutable_data(0, 0), times.mutable_data(0)};
        decode(std::span(&job, 1), channels, 1);
        return py::make_tuple(times, data);
    }

  private:
    static rec2txt::Recording open(const std::string& path) {
        rec2txt::Result<rec2txt::Recording> opened = [&] {
            const py::gil_scoped_release unlocked;
            return rec2txt::Recording::open(path);
        }();
        if (!opened) {
            throw Failure{opened.status(), path};
        }
        // The scan and the reads after it go through the file again.
        if (!opened->seekable()) {
            throw Failure{rec2txt::failed(rec2txt::Error::cannotReposition), path};
        }
        return std::move(*opened);
    }

    [[nodiscard]] std::vector<SegmentPlan> planOf(std::optional<std::int64_t> start,
                                                  std::optional<std::int64_t> end) const {
        return planSegments(scan_, rec2txt::TimeWindow{start, end},
                            recording_.header().msPerSample);
    }

    void checkChannels(const std::vector<std::int32_t>& channels) const {
        if (channels.empty()) {
            throw py::value_error("no channel asked for");
        }
        for (const std::int32_t channel : channels) {
            if (channel < 1 || channel > recording_.header().numChannels) {
                throw py::value_error("channel " + std::to_string(channel) + " is not from 1 to " +
                                      std::to_string(recording_.header().numChannels));
            }
        }
    }

    void decode(std::span<const DecodeJob> jobs, const std::vector<std::int32_t>& channels,
                unsigned threads) const {
        rec2txt::Status status;
        {
            const py::gil_scoped_release unlocked;
            status = decodeBlocks(recording_, jobs, channels, threads);
        }
        if (!status.ok()) {
            throw Failure{status, path_};
        }
    }

    std::string path_;
    rec2txt::Recording recording_;
    Scan scan_;
};

void raiseFailure(const Failure& failure) {
    const py::object make = py::module_::import("rectool._errors").attr("library_error");
    const py::object error =
        make(rec2txt::errorName(failure.status.error), rec2txt::describe(failure.status.error),
             failure.status.systemError, failure.path, failure.header);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace

}  // namespace rectool

PYBIND11_MODULE(_core, module) {
    using rectool::BlockRow;
    using rectool::OpenRecording;
    PYBIND11_NUMPY_DTYPE(BlockRow, number, offset, check_id, status_flags, alarm_chans, block_date,
                         block_tick, block_size, payload_length, sample_count, samples, full_time,
                         date_agrees);
    module.doc() = "The compiled reader under the rectool package; use rectool.open.";
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const rectool::Failure& failure) {
            rectool::raiseFailure(failure);
        }
    });
    module.attr("__version__") = REC2TXT_VERSION;
    py::class_<OpenRecording>(module, "Recording")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("header", &OpenRecording::header)
        .def_property_readonly("trailing_bytes", &OpenRecording::trailingBytes)
        .def("blocks", &OpenRecording::blocks)
        .def("seams", &OpenRecording::seams)
        .def("damage", &OpenRecording::damage)
        .def("plan", &OpenRecording::plan, py::arg("start"), py::arg("end"))
        .def("read", &OpenRecording::read, py::arg("channels"), py::arg("start"), py::arg("end"),
             py::arg("threads") = 0)
        .def("read_block", &OpenRecording::readBlock, py::arg("block"), py::arg("first"),
             py::arg("count"), py::arg("channels"));
}
