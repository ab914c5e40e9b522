/*
 * Turns the tables of a single recording's scan into tables for a whole set, by widening each row
 * with the indexes of the recordings it belongs to. The wider dtypes are built from the
 * one-recording dtypes and stored on the module; the table functions later fetch them by name, so
 * they must be registered first. Each table function has the one-recording table built from the
 * joint scan, gathers one or two recording indexes per row, and has both copied bytewise into a
 * new array. Row order and the order of indexes within a row must therefore agree between the
 * table, the index list and the dtype.
 */
#include "timeline_tables.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tables.h"

namespace recpy {

namespace {

// A column of recording indexes, placed before a column of the one-recording table.
struct FileColumn {
    const char* name;
    // Decides only where the column is listed among the names; its bytes still lie behind the base
    // fields.
    const char* before;
};

// The dtype of a one-recording table with file columns: its fields keep
// their offsets, the file columns (uint32) come after them in each row.
py::dtype withFileColumns(const py::dtype& base, std::initializer_list<FileColumn> columns) {
    // NumPy's fields maps each name to its format and byte offset, which are reused below so that
    // a base row can be copied whole.
    const py::dict fields = base.attr("fields");
    const py::tuple baseNames = base.attr("names");
    const auto baseSize = static_cast<std::size_t>(base.itemsize());
    py::list names;
    py::list formats;
    py::list offsets;
    std::size_t next = baseSize;
    for (const py::handle name : baseNames) {
        const std::string text = name.cast<std::string>();
        for (const FileColumn& column : columns) {
            if (text == column.before) {
                names.append(column.name);
                formats.append("<u4");
                // Offsets are given out in the order the base fields are met, not the order of the
                // columns argument. The values in withFiles must follow that same order.
                offsets.append(next);
                next += sizeof(std::uint32_t);
            }
        }
        const py::tuple field = fields[name];
        names.append(name);
        formats.append(field[0]);
        offsets.append(field[1]);
    }
    // Rounds the row up to a multiple of 8 bytes: a 40-byte base with one file column ends at 44
    // and becomes 48, with two it is 48 already.
    const std::size_t itemSize = (next + 7) / 8 * 8;
    return py::dtype(names, formats, offsets, static_cast<py::ssize_t>(itemSize));
}

py::dtype dtypeNamed(const char* name) {
    return py::module_::import("rectool._core").attr(name).cast<py::dtype>();
}

// The rows of a one-recording table with the recordings of each row
// (files[row] holds its columns' values, in the order they were added).
template <std::size_t N>
py::array withFiles(const py::array& table, const char* dtypeName,
                    const std::vector<std::array<std::uint32_t, N>>& files) {
    const auto rows = static_cast<std::size_t>(table.shape(0));
    // The indexes are gathered apart from the table, so a differing selection would show here;
    // without the check files[r] could run past its end. Only the number is compared, not the
    // order.
    if (files.size() != rows) {
        throw std::logic_error("a table's rows and their recordings differ in number");
    }
    py::array out(dtypeNamed(dtypeName), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
    const auto baseSize = static_cast<std::size_t>(table.itemsize());
    const auto size = static_cast<std::size_t>(out.itemsize());
    const auto* from = static_cast<const std::uint8_t*>(table.data());
    auto* into = static_cast<std::uint8_t*>(out.mutable_data());
    for (std::size_t r = 0; r < rows; ++r) {
        // A new array's memory is not initialised; zeroing gives the padding after the last file
        // column a fixed value.
        std::memset(into + r * size, 0, size);
        std::memcpy(into + r * size, from + r * baseSize, baseSize);
        // The N indexes land side by side from baseSize on, just where withFileColumns placed its
        // columns, so N must equal the number of columns added.
        std::memcpy(into + r * size + baseSize, files[r].data(), N * sizeof(std::uint32_t));
    }
    return out;
}

std::vector<std::array<std::uint32_t, 1>> single(const std::vector<std::uint32_t>& files) {
    std::vector<std::array<std::uint32_t, 1>> out;
    out.reserve(files.size());
    for (const std::uint32_t file : files) {
        out.push_back({file});
    }
    return out;
}

// First before last, matching the order of first_block and last_block in the dtype.
std::vector<std::array<std::uint32_t, 2>> pairs(const std::vector<RunFiles>& files) {
    std::vector<std::array<std::uint32_t, 2>> out;
    out.reserve(files.size());
    for (const RunFiles& f : files) {
        out.push_back({f.first, f.last});
    }
    return out;
}

// The recordings on either side of each gap (or overlap), in the order of
// the one-recording table: that of the blocks.
std::vector<std::array<std::uint32_t, 2>> seamFiles(const SetScan& set, rec2txt::Seam kind,
                                                    std::int32_t msPerSample) {
    std::vector<std::array<std::uint32_t, 2>> out;
    for (std::size_t i = 0; i < set.scan.blocks.size(); ++i) {
        const ScannedBlock& scanned = set.scan.blocks[i];
        const auto seam = rec2txt::seamBefore(scanned.block, msPerSample);
        if (seam && seam->kind == kind) {
            // previousHeld indexes the blocks of the whole set, so the earlier block may lie in
            // another recording: with block 4 in recording 0 and block 5 in recording 1, a seam
            // before block 5 gives {0, 1}. Without a previous block both sides name this block's
            // recording.
            out.push_back({set.blockFile[scanned.previousHeld.value_or(i)], set.blockFile[i]});
        }
    }
    return out;
}

}  // namespace

void addTimelineTableDtypes(py::module_& module) {
    const auto base = [&](const char* name) { return module.attr(name).cast<py::dtype>(); };
    module.attr("TIMELINE_BLOCK_DTYPE") = withFileColumns(base("BLOCK_DTYPE"), {{"file", "block"}});
    for (const char* kind : {"GAP", "OVERLAP"}) {
        // The temporary string lives until the end of the whole statement, so the pointer from
        // c_str() is still valid when the attribute is set.
        module.attr(("TIMELINE_" + std::string(kind) + "_DTYPE").c_str()) =
            withFileColumns(base((std::string(kind) + "_DTYPE").c_str()),
                            {{"after_file", "after_block"}, {"before_file", "before_block"}});
    }
    module.attr("TIMELINE_TIME_STEP_DTYPE") =
        withFileColumns(base("TIME_STEP_DTYPE"), {{"file", "before_block"}});
    module.attr("TIMELINE_DAMAGE_DTYPE") =
        withFileColumns(base("DAMAGE_DTYPE"), {{"file", "block"}});
    for (const char* kind : {"ALARM", "STATUS_RUN"}) {
        module.attr(("TIMELINE_" + std::string(kind) + "_DTYPE").c_str()) =
            withFileColumns(base((std::string(kind) + "_DTYPE").c_str()),
                            {{"first_file", "first_block"}, {"last_file", "last_block"}});
    }
}

py::array timelineBlockTable(const SetScan& set) {
    return withFiles(blockTable(set.scan), "TIMELINE_BLOCK_DTYPE", single(set.blockFile));
}

py::array timelineGapTable(const SetScan& set, std::int32_t msPerSample) {
    return withFiles(gapTable(set.scan, msPerSample), "TIMELINE_GAP_DTYPE",
                     seamFiles(set, rec2txt::Seam::gap, msPerSample));
}

py::array timelineOverlapTable(const SetScan& set, std::int32_t msPerSample) {
    return withFiles(overlapTable(set.scan, msPerSample), "TIMELINE_OVERLAP_DTYPE",
                     seamFiles(set, rec2txt::Seam::overlap, msPerSample));
}

py::array timelineTimeStepTable(const SetScan& set) {
    // Has to pick the same blocks in the same order as timeStepTable, since rows are paired by
    // position alone.
    std::vector<std::uint32_t> files;
    for (std::size_t b = 0; b < set.scan.blocks.size(); ++b) {
        if (set.scan.blocks[b].block.timeStepMs) {
            files.push_back(set.blockFile[b]);
        }
    }
    return withFiles(timeStepTable(set.scan), "TIMELINE_TIME_STEP_DTYPE", single(files));
}

py::array timelineDamageTable(const SetScan& set) {
    return withFiles(damageTable(set.scan), "TIMELINE_DAMAGE_DTYPE", single(set.damageFile));
}

py::array timelineAlarmTable(const SetScan& set) {
    return withFiles(alarmTable(set.scan), "TIMELINE_ALARM_DTYPE", pairs(set.alarmFiles));
}

py::array timelineStatusRunTable(const SetScan& set) {
    return withFiles(statusRunTable(set.scan), "TIMELINE_STATUS_RUN_DTYPE",
                     pairs(set.statusRunFiles));
}

}  // namespace recpy
