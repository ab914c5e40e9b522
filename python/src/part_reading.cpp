// Reads chosen samples of chosen blocks of one recording, the blocks given
// as rows of a block table that a scan made earlier, perhaps in another
// process: what a task of a lazy array does, without scanning again.

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "block_decoding.h"
#include "module_failure.h"
#include "timeline_module.h"
#include "timeline_set.h"

namespace recpy {

namespace {

// A field of the rows, read at its offset; its type must be the block
// table's own.
class RowField {
  public:
    RowField(const py::dtype& rows, const py::dtype& table, const char* name) {
        const py::dict fields = rows.attr("fields");
        const py::dict expected = table.attr("fields");
        if (!fields.contains(name) ||
            !fields[name].cast<py::tuple>()[0].equal(expected[name].cast<py::tuple>()[0])) {
            throw py::type_error(std::string("the rows are not of a block table: ") + name);
        }
        offset_ = fields[name].cast<py::tuple>()[1].cast<std::size_t>();
    }

    template <typename T>
    [[nodiscard]] T at(const std::uint8_t* row) const {
        T value;
        std::memcpy(&value, row + offset_, sizeof value);
        return value;
    }

  private:
    std::size_t offset_ = 0;
};

// The blocks as the scan found them, from their rows.
std::vector<ScannedBlock> blocksOf(const py::array& rows) {
    const py::dtype table =
        py::module_::import("rectool._core").attr("BLOCK_DTYPE").cast<py::dtype>();
    const py::dtype dtype = rows.dtype();
    const RowField number(dtype, table, "block");
    const RowField offset(dtype, table, "offset");
    const RowField checkId(dtype, table, "check_id");
    const RowField date(dtype, table, "block_date");
    const RowField tick(dtype, table, "block_tick");
    const RowField size(dtype, table, "size");
    const RowField payload(dtype, table, "payload_length");
    const RowField sampleCount(dtype, table, "sample_count");
    const RowField samples(dtype, table, "samples");
    const RowField start(dtype, table, "start");
    if (rows.ndim() != 1) {
        throw py::value_error("the rows must be one-dimensional");
    }
    std::vector<ScannedBlock> blocks(static_cast<std::size_t>(rows.shape(0)));
    const auto* base = static_cast<const std::uint8_t*>(rows.data());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::uint8_t* row = base + static_cast<py::ssize_t>(i) * rows.strides(0);
        rec2txt::BlockInfo& info = blocks[i].block.info;
        info.number = number.at<std::uint64_t>(row);
        info.offset = offset.at<std::uint64_t>(row);
        info.info.checkId = checkId.at<std::uint16_t>(row);
        const auto seconds = date.at<std::int64_t>(row);
        info.info.blockDate = seconds == std::numeric_limits<std::int64_t>::min()
                                  ? 0
                                  : static_cast<std::uint32_t>(seconds);
        info.info.blockTick = tick.at<std::uint32_t>(row);
        info.info.blockSize = size.at<std::int32_t>(row);
        info.payloadLength = payload.at<std::int64_t>(row);
        info.sampleCount = sampleCount.at<std::int32_t>(row);
        info.samplesPerChannel = samples.at<std::int32_t>(row);
        blocks[i].block.start = start.at<std::int64_t>(row);
        if (info.payloadLength < 0 || info.samplesPerChannel < 0) {
            throw py::value_error("a row is not of a readable block");
        }
    }
    return blocks;
}

// The samples firsts[i] to firsts[i] + counts[i] - 1 of the block of each
// row, one after the other, as int16 rows of the channels asked for. The
// recording must still have the channels and rate given; a block that is
// no longer as its row says fails with recordingChanged.
py::array_t<std::int16_t> readParts(const std::string& path, std::int32_t numChannels,
                                    std::int32_t sampleRate, const py::array& rows,
                                    const std::vector<std::int32_t>& firsts,
                                    const std::vector<std::int32_t>& counts,
                                    const std::vector<std::int32_t>& channels, unsigned threads) {
    const std::vector<ScannedBlock> blocks = blocksOf(rows);
    if (firsts.size() != blocks.size() || counts.size() != blocks.size()) {
        throw py::value_error("a first sample and a count are needed for each row");
    }
    if (channels.empty()) {
        throw py::value_error("no channel asked for");
    }
    for (const std::int32_t channel : channels) {
        if (channel < 1 || channel > numChannels) {
            throw py::value_error("channel " + std::to_string(channel) + " is not from 1 to " +
                                  std::to_string(numChannels));
        }
    }
    py::ssize_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (firsts[i] < 0 || counts[i] < 1 ||
            counts[i] > blocks[i].block.samplesPerChannel() - firsts[i]) {
            throw py::index_error("no such samples of the block");
        }
        total += counts[i];
    }
    py::array_t<std::int16_t> data({total, static_cast<py::ssize_t>(channels.size())});
    std::vector<std::int64_t> times(static_cast<std::size_t>(total));
    std::vector<DecodeJob> jobs;
    py::ssize_t row = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        jobs.push_back(
            {&blocks[i], {firsts[i], counts[i]}, data.mutable_data(row, 0), times.data() + row});
        row += counts[i];
    }
    rec2txt::FileHeader shape;
    shape.numChannels = numChannels;
    shape.sampleRate = sampleRate;
    rec2txt::Status status;
    {
        const py::gil_scoped_release unlocked;
        SetMember member;
        member.path = path;
        rec2txt::Result<rec2txt::Recording> recording = openMember(member, shape);
        status = recording ? decodeBlocks(*recording, jobs, channels, threads) : recording.status();
    }
    if (!status.ok()) {
        throw Failure{status, path};
    }
    return data;
}

}  // namespace

void addPartReading(py::module_& module) {
    module.def("read_parts", &readParts, py::arg("path"), py::arg("num_channels"),
               py::arg("sample_rate"), py::arg("rows"), py::arg("firsts"), py::arg("counts"),
               py::arg("channels"), py::arg("threads") = 1);
}

}  // namespace recpy
