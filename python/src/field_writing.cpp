/*
 * Writes samples as miniSEED or SAC with rectool's own export, either from an array handed in by
 * Python or by walking a recording set. Both ways first turn the WriteOptions into a FieldExport,
 * which may raise ValueError and so needs the interpreter lock. The export then runs without the
 * lock and reports into a KeptReport, whose finish() gives the Python list to return once the lock
 * is back.
 */
#include "field_writing.h"

#include <fcntl.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string_view>
#include <utility>

#include "kept_report.h"
#include "module_failure.h"
#include "rectool/export/report.h"
#include "rectool/export/run/export_plan.h"
#include "rectool/export/run/field_export.h"
#include "rectool/timeline/recording_set.h"

namespace py = pybind11;

namespace recpy {

namespace {

// Only the names of the format and the encoding are checked here; the codes, record length, output
// and threads are passed on as they came.
rectool::FieldExport fieldExportOf(const WriteOptions& options) {
    // A format added here has to be named in the message below as well, which lists the choices by
    // hand.
    static const std::map<std::string, rectool::ExportFormat> formats{
        {"mseed", rectool::ExportFormat::mseed}, {"sac", rectool::ExportFormat::sac}};
    const auto format = formats.find(options.format);
    if (format == formats.end()) {
        throw py::value_error("format \"" + options.format + "\" is not a choice: mseed or sac");
    }
    rectool::FieldExport request;
    request.format = format->second;
    request.station = {{options.network, options.station, options.location, options.channelCodes},
                       options.stationFile};
    request.encoding = recordEncodingOf(options.encoding);
    request.recordLength = options.recordLength;
    request.output = options.output;
    request.threads = options.threads;
    return request;
}

}  // namespace

// The name must match exactly, so "steim2" is found and "STEIM2" raises ValueError. It throws a
// Python exception, so callers need the interpreter lock.
rectool::RecordEncoding recordEncodingOf(const std::string& name) {
    static const std::map<std::string, rectool::RecordEncoding> encodings{
        {"steim2", rectool::RecordEncoding::steim2},
        {"steim1", rectool::RecordEncoding::steim1},
        {"int16", rectool::RecordEncoding::int16},
        {"int32", rectool::RecordEncoding::int32}};
    const auto encoding = encodings.find(name);
    if (encoding == encodings.end()) {
        throw py::value_error("encoding \"" + name +
                              "\" is not a choice: steim2, steim1, int16 or int32");
    }
    return encoding->second;
}

// Each bound is set as an instant, with the time of day left empty. What counts is whether a bound
// is given, not its value: a start of 0 is the first instant of 1970, while none leaves that side
// unset.
rectool::WindowTexts windowOf(std::optional<std::int64_t> start, std::optional<std::int64_t> end) {
    rectool::WindowTexts window;
    if (start) {
        window.start = toolkit::TimeText{start, std::nullopt};
    }
    if (end) {
        window.end = toolkit::TimeText{end, std::nullopt};
    }
    return window;
}

namespace {

// The recording a segment came from, which no output may be, while it is open.
class SourceFile {
  public:
    // Without a path, or when the file cannot be opened, the descriptor is -1 and the object
    // stands for no source at all.
    explicit SourceFile(const std::optional<std::string>& path)
        : fd_(path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1) {}
    ~SourceFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, perhaps after the system had given its
    // number to another file.
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // The numbers are lent, not handed over: they are valid only while this object lives.
    [[nodiscard]] std::vector<int> descriptors() const {
        return fd_ >= 0 ? std::vector<int>{fd_} : std::vector<int>{};
    }

  private:
    int fd_;
};

using Rows = py::array_t<std::int16_t, py::array::c_style | py::array::forcecast>;

// Checks the shape and the rate, then exports the rows as one segment that begins at startMs.
py::list writeSegment(std::int64_t startMs, const Rows& data,
                      const std::vector<std::int32_t>& channels, std::int32_t sampleRate,
                      std::int32_t msPerSample, const std::optional<std::string>& source,
                      const WriteOptions& options, std::int32_t numChannels) {
    const rectool::FieldExport request = fieldExportOf(options);
    // The number of dimensions is tested first, since shape(1) itself throws for an array of fewer
    // than two.
    if (data.ndim() != 2 || data.shape(1) != static_cast<py::ssize_t>(channels.size()) ||
        channels.empty()) {
        throw py::value_error("the data of a segment are rows of one sample of each channel");
    }
    if (sampleRate < 1 || sampleRate > 1000 || msPerSample < 1) {
        throw py::value_error("a sample rate from 1 to 1000 per second is needed");
    }
    // The samples go in as one flat run, which holds because Rows forces C order: with 2 channels,
    // row 3 begins at value 6, counting from 0.
    const rectool::SegmentSamples segment{
        startMs,     {data.data(), static_cast<std::size_t>(data.size())},
        channels,    sampleRate,
        msPerSample, numChannels};
    // It has to outlive the export below, which is given its descriptor.
    const SourceFile recording(source);
    KeptReport report;
    {
        const py::gil_scoped_release unlocked;
        static_cast<void>(
            rectool::runSegmentExport(segment, request, recording.descriptors(), report));
    }
    return report.finish(source.value_or(""));
}

}  // namespace

py::list writeRecording(const rec2txt::Recording& recording, const std::string& path,
                        const std::vector<std::int32_t>& channels,
                        std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                        bool salvage, const WriteOptions& options) {
    // The recording is walked again from its own descriptor, which it keeps
    // open, as one timeline of itself.
    rec2txt::Result<rectool::RecordingSet> set = [&] {
        const py::gil_scoped_release unlocked;
        return rectool::setOfOpenRecording(path, recording);
    }();
    if (!set) {
        // Thrown here and not inside the lambda, because a Failure holds a Python object and the
        // lock is held again only after the lambda returns.
        throw Failure{set.status(), path};
    }
    return writeSet(std::move(*set), {path}, channels, start, end, salvage, options);
}

// Plans the export of the whole set, then runs the plan if there is one.
py::list writeSet(rectool::RecordingSet set, std::vector<std::string> recordings,
                  const std::vector<std::int32_t>& channels, std::optional<std::int64_t> start,
                  std::optional<std::int64_t> end, bool salvage, const WriteOptions& options) {
    const rectool::FieldExport request = fieldExportOf(options);
    // Taken before the set is moved into the plan, after which its members can no longer be relied
    // on.
    const std::string first = set.members.empty() ? std::string() : set.members.front().path;
    KeptReport report;
    {
        const py::gil_scoped_release unlocked;
        // Declared after the lock's release, so the plan is also destroyed before the lock is
        // taken back. With no plan nothing is run, and the report alone decides what the caller
        // gets.
        std::optional<rectool::WalkPlan> plan =
            rectool::planFieldExport(std::move(set), std::move(recordings), channels, request,
                                     windowOf(start, end), salvage, false, report);
        if (plan) {
            static_cast<void>(rectool::runWalkPlan(*plan, report));
        }
    }
    return report.finish(first);
}

// Copies the dictionary into plain C++ values, so that the export can use them without the
// interpreter lock.
WriteOptions writeOptionsOf(const py::dict& options) {
    const auto text = [&](const char* name) {
        const py::object value = options[name];
        return value.is_none() ? std::nullopt : std::optional(value.cast<std::string>());
    };
    WriteOptions read;
    read.output = options["output"].cast<std::string>();
    read.format = options["format"].cast<std::string>();
    read.network = text("network");
    read.station = text("station");
    read.location = text("location");
    read.channelCodes = text("channel_codes");
    // The one key that may be missing; absent and None both mean no station file.
    read.stationFile = options.contains("station_file") ? text("station_file") : std::nullopt;
    read.encoding = options["encoding"].cast<std::string>();
    read.recordLength = options["record_length"].cast<std::int64_t>();
    read.threads = options["threads"].cast<unsigned>();
    return read;
}

void addSegmentWriting(py::module_& module) {
    module.def(
        "write_segment",
        [](std::int64_t startMs, const Rows& data, const std::vector<std::int32_t>& channels,
           std::int32_t sampleRate, std::int32_t msPerSample,
           const std::optional<std::string>& source, const py::dict& options,
           std::int32_t numChannels) {
            // The options are read before writeSegment checks anything, so a missing key is raised
            // ahead of a wrong shape or rate.
            return writeSegment(startMs, data, channels, sampleRate, msPerSample, source,
                                writeOptionsOf(options), numChannels);
        },
        py::arg("start"), py::arg("data"), py::arg("channels"), py::arg("sample_rate"),
        py::arg("ms_per_sample"), py::arg("source"), py::arg("options"),
        py::arg("num_channels") = 0);
}

}  // namespace recpy
