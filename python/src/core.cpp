// The compiled part of the rectool package: a recording opened and scanned
// once on the library's timeline reader, its tables as NumPy structured
// arrays, reads that decode straight into the arrays they return, writes of
// miniSEED and SAC on rectool's own writers, and the time texts every
// rectool tool reads. Window bounds are ms since 1970; the Python layer
// gives them their types.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <rec2txt/rec2txt.h>

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "block_decoding.h"
#ifdef RECPY_HAVE_COMMANDS
#include "commands.h"
#endif
#include "archiving.h"
#include "field_writing.h"
#include "module_arguments.h"
#include "module_failure.h"
#include "rectool/output/channel_name.h"
#include "rectool/timeline/channel_list.h"
#include "segments.h"
#include "station_binding.h"
#include "tables.h"
#include "timeline_module.h"
#include "timeline_scan.h"
#include "toolkit/closest_name.h"
#include "toolkit/time_parse.h"

namespace py = pybind11;

namespace recpy {

namespace {

class OpenRecording {
  public:
    // path: the file's name as the system takes it, bytes.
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
    [[nodiscard]] std::optional<std::int64_t> firstBlockStart() const {
        return scan_.firstBlockStart;
    }
    [[nodiscard]] std::int32_t msPerSample() const { return recording_.header().msPerSample; }

    [[nodiscard]] py::array blocks() const { return blockTable(scan_); }
    [[nodiscard]] py::array gaps() const { return gapTable(scan_, msPerSample()); }
    [[nodiscard]] py::array overlaps() const { return overlapTable(scan_, msPerSample()); }
    [[nodiscard]] py::array timeSteps() const { return timeStepTable(scan_); }
    [[nodiscard]] py::array damage() const { return damageTable(scan_); }
    [[nodiscard]] py::array alarms() const { return alarmTable(scan_); }
    [[nodiscard]] py::array statusRuns() const { return statusRunTable(scan_); }

    // The stretches a window takes: for each, a list of (block index, first
    // sample, count).
    [[nodiscard]] py::list plan(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                bool salvage) const {
        return planList(planOf(start, end, salvage));
    }

    // Each stretch as (times, data): int64 ms and int16 rows of the channels.
    [[nodiscard]] py::list read(const std::vector<std::int32_t>& channels,
                                std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                bool salvage, unsigned threads) const {
        checkChannels(channels);
        std::vector<DecodeJob> jobs;
        py::list segments;
        for (const SegmentPlan& segment : planOf(start, end, salvage)) {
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
            count > scan_.blocks[block].block.samplesPerChannel() - first) {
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

    // The channels of a window archived; the report as JSON text.
    [[nodiscard]] std::string archive(const std::vector<std::int32_t>& channels,
                                      std::optional<std::int64_t> start,
                                      std::optional<std::int64_t> end, bool salvage,
                                      const py::dict& options) const {
        checkChannels(channels);
        rec2txt::Result<rectool::RecordingSet> set = [&] {
            const py::gil_scoped_release unlocked;
            return rectool::setOfOpenRecording(path_, recording_);
        }();
        if (!set) {
            throw Failure{set.status(), path_};
        }
        return archiveSet(*set, channels, start, end, salvage, options);
    }

    // The channels of a window as miniSEED or SAC; the paths created.
    [[nodiscard]] py::list write(const std::vector<std::int32_t>& channels,
                                 std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                 bool salvage, const py::dict& options) const {
        checkChannels(channels);
        return writeRecording(recording_, path_, channels, start, end, salvage,
                              writeOptionsOf(options));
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
                                                  std::optional<std::int64_t> end,
                                                  bool salvage) const {
        return planSegments(scan_, rec2txt::TimeWindow{start, end}, msPerSample(), salvage);
    }

    void checkChannels(const std::vector<std::int32_t>& channels) const {
        recpy::checkChannels(channels, recording_.header().numChannels);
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

// A time text as (ms since 1970, None) for an instant or (None, ms since
// midnight) for a time of day; ValueError for any other text.
py::tuple parseTime(const std::string& text) {
    const std::optional<toolkit::TimeText> parsed = toolkit::parseTimeText(text);
    if (!parsed) {
        throw py::value_error(toolkit::timeTextRefusal(text));
    }
    return py::make_tuple(parsed->instant, parsed->ofDay);
}

// A list of channels as rectool export --channels takes it ("all", "1,3",
// "2-4"), against the recording's number of channels; ValueError naming
// the parameter otherwise.
std::vector<std::int32_t> parseChannels(const std::string& text, std::int32_t numChannels) {
    std::string why;
    auto channels = rectool::parseChannelList(text, numChannels, why);
    if (!channels) {
        const py::str shown = py::repr(py::str(text));
        throw py::value_error("channels " + shown.cast<std::string>() + ": " + why);
    }
    return std::move(*channels);
}

// The channel's name in every view, as rectool's reports give it; codes
// are (network, station, location, channel).
std::string nameOfChannel(
    std::int32_t channel,
    const std::optional<std::tuple<std::string, std::string, std::string, std::string>>& codes) {
    if (!codes) {
        return rectool::channelName(channel);
    }
    const auto& [network, station, location, code] = *codes;
    return rectool::channelName(channel, rectool::TraceCodes{network, station, location, code});
}

void raiseFailure(const Failure& failure) {
    const py::object error = recordingError(failure.status, failure.path, failure.header);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace

}  // namespace recpy

PYBIND11_MODULE(_core, module) {
    using recpy::OpenRecording;
    module.doc() = "The compiled reader under the rectool package; use rectool.open.";
    recpy::addTableDtypes(module);
    recpy::addTimelineBindings(module);
    recpy::addPartReading(module);
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) {
                std::rethrow_exception(thrown);
            }
        } catch (const recpy::Failure& failure) {
            recpy::raiseFailure(failure);
        } catch (const std::bad_alloc&) {
            // Any allocation that fails is the recording's buffers lacking memory.
            recpy::raiseFailure({rec2txt::failed(rec2txt::Error::outOfMemory), ""});
        } catch (const std::system_error& error) {
            // A thread that the work could not do without.
            const py::object make = py::module_::import("rectool._errors").attr("library_error");
            const py::object raised =
                make("no_thread", "the system could not give the work a thread",
                     error.code().value(), py::bytes(""), py::none());
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
        }
    });
    module.attr("__version__") = REC2TXT_VERSION;
    module.def("parse_time", &recpy::parseTime, py::arg("text"));
    module.def("parse_channels", &recpy::parseChannels, py::arg("text"), py::arg("num_channels"));
    module.def("channel_name", &recpy::nameOfChannel, py::arg("channel"),
               py::arg("codes") = py::none());
    module.attr("TIME_TEXT_HELP") = toolkit::kTimeTextHelp;
    module.def("closest_name", &toolkit::closestName, py::arg("word"), py::arg("names"));
    py::class_<OpenRecording>(module, "Recording")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("header", &OpenRecording::header)
        .def_property_readonly("trailing_bytes", &OpenRecording::trailingBytes)
        .def_property_readonly("first_block_start", &OpenRecording::firstBlockStart)
        .def("blocks", &OpenRecording::blocks)
        .def("gaps", &OpenRecording::gaps)
        .def("overlaps", &OpenRecording::overlaps)
        .def("time_steps", &OpenRecording::timeSteps)
        .def("damage", &OpenRecording::damage)
        .def("alarms", &OpenRecording::alarms)
        .def("status_runs", &OpenRecording::statusRuns)
        .def("plan", &OpenRecording::plan, py::arg("start"), py::arg("end"), py::arg("salvage"))
        .def("read", &OpenRecording::read, py::arg("channels"), py::arg("start"), py::arg("end"),
             py::arg("salvage"), py::arg("threads") = 0)
        .def("read_block", &OpenRecording::readBlock, py::arg("block"), py::arg("first"),
             py::arg("count"), py::arg("channels"))
        .def("archive", &OpenRecording::archive, py::arg("channels"), py::arg("start"),
             py::arg("end"), py::arg("salvage"), py::arg("options"))
        .def("write", &OpenRecording::write, py::arg("channels"), py::arg("start"), py::arg("end"),
             py::arg("salvage"), py::arg("options"));
    recpy::addSegmentWriting(module);
    recpy::addStationBinding(module);
#ifdef RECPY_HAVE_COMMANDS
    recpy::addCommands(module);
#endif
}
