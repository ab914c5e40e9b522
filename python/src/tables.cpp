/*
 * Turns a finished Scan into NumPy structured arrays, one table per kind of finding. Each row
 * struct is paired with a dtype built from its own offsetof and sizeof, so NumPy reads the
 * struct's bytes in place, padding included. addTableDtypes has to run first, because the table
 * functions look their dtype up by name on the loaded module. A table function counts its rows,
 * allocates an array of that length and then writes the rows in scan order through a typed
 * pointer. Absent instants and durations become NaT, and absent positions become -1.
 */
#include "tables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace recpy {

namespace {

// NumPy's NaT, in every datetime64 and timedelta64 unit.
constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();

// One row of BLOCK_DTYPE. The field types must agree in width with the formats in addTableDtypes:
// a field changed here but not there would be misread without any error. The order of the fields
// is free, since offsetof carries their places over.
struct BlockRow {
    std::uint64_t block;
    std::uint64_t offset;
    std::uint16_t checkId;
    std::uint16_t statusFlags;
    std::uint8_t alarmChans[rec2txt::kMaxChannels];  // NOLINT: a field of a NumPy record
    std::int64_t blockDate;                          // datetime64[s]; NaT for no date
    std::uint32_t blockTick;
    std::int32_t size;
    std::int64_t payloadLength;
    std::int32_t sampleCount;
    std::int32_t samples;
    std::int64_t start;  // datetime64[ms]
    bool dateAgrees;
};

// One row of GAP_DTYPE or OVERLAP_DTYPE, which share this layout and differ only in the name of
// the last column.
struct SeamRow {
    std::uint64_t afterBlock;
    std::uint64_t beforeBlock;
    std::int64_t start;
    std::int64_t end;
    std::int64_t durationMs;
    std::int64_t samples;
};

struct TimeStepRow {
    std::uint64_t beforeBlock;
    std::int64_t stepMs;
};

// One row of DAMAGE_DTYPE. NumPy stores a U string as four-byte code points of fixed number, hence
// char32_t arrays whose lengths must equal the 40 and 80 of the formats.
struct DamageRow {
    std::uint64_t block;
    std::uint64_t offset;
    char32_t reason[40];   // NOLINT: a field of a NumPy record
    char32_t message[80];  // NOLINT
    bool cut;
    std::int64_t resumedAt;  // -1: nothing plausible was left
    std::uint64_t skippedBytes;
    std::int64_t skippedMs;  // timedelta64[ms]; NaT when not known
    std::int64_t before;
    std::int64_t after;
};

struct AlarmRow {
    std::int32_t channel;
    std::uint64_t firstBlock;
    std::uint64_t lastBlock;
    std::int64_t start;
    std::int64_t end;
};

struct StatusRow {
    char32_t state[5];  // NOLINT
    std::uint64_t firstBlock;
    std::uint64_t lastBlock;
    std::int64_t start;
    std::int64_t end;
};

// One column as NumPy is to see it: its name, its format string and where it starts in the row
// struct.
struct Field {
    const char* name;
    const char* format;
    std::size_t offset;
};

// Builds the dtype from explicit offsets and the whole struct size. Without the offsets NumPy
// would pack the columns tightly; without itemSize the padding at a struct's end would be lost and
// each later row would be read from a shifted place.
py::dtype dtypeOf(std::initializer_list<Field> fields, std::size_t itemSize) {
    py::list names;
    py::list formats;
    py::list offsets;
    for (const Field& f : fields) {
        names.append(f.name);
        formats.append(f.format);
        offsets.append(f.offset);
    }
    return py::dtype(names, formats, offsets, static_cast<py::ssize_t>(itemSize));
}

// The caller names the last column, as the same count means missing samples in a gap and repeated
// ones in an overlap.
py::dtype seamDtype(const char* samplesName) {
    return dtypeOf({{"after_block", "<u8", offsetof(SeamRow, afterBlock)},
                    {"before_block", "<u8", offsetof(SeamRow, beforeBlock)},
                    {"start", "<M8[ms]", offsetof(SeamRow, start)},
                    {"end", "<M8[ms]", offsetof(SeamRow, end)},
                    {"duration_ms", "<i8", offsetof(SeamRow, durationMs)},
                    {samplesName, "<i8", offsetof(SeamRow, samples)}},
                   sizeof(SeamRow));
}

// Fetches the dtype object kept on the module, so the arrays carry the very dtype that Python code
// sees there. Fails with a Python exception if the attribute is not set yet.
py::dtype dtypeNamed(const char* name) {
    return py::module_::import("rectool._core").attr(name).cast<py::dtype>();
}

// Allocates the array without filling it, so the caller must write all the rows it asked for. The
// name and Row have to belong together: the dtype's item size decides the bytes allocated, Row
// decides how they are stepped through.
template <typename Row>
py::array tableOf(const char* dtypeName, std::size_t rows) {
    return py::array(dtypeNamed(dtypeName),
                     std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
}

// The pointer goes into the array's own memory and is valid only while the table lives.
template <typename Row>
Row* rowsOf(py::array& table) {
    return static_cast<Row*>(table.mutable_data());
}

// Copies at most N bytes and cuts longer text off. A text that fills the array has no terminator,
// which NumPy does not need; a shorter one ends in zeros, which NumPy strips. "ok" in an array of
// 5 is stored as o, k, 0, 0, 0.
template <std::size_t N>
void putText(char32_t (&into)[N], const std::string& text) {
    std::memset(into, 0, sizeof into);
    for (std::size_t i = 0; i < N && i < text.size(); ++i) {
        // Through unsigned char, a byte of 0x80 or above becomes the code point of the same value;
        // a signed char would turn into a huge one that is no valid character.
        into[i] = static_cast<unsigned char>(text[i]);
    }
}

std::int64_t instantOr(const std::optional<rec2txt::UnixMs>& t) {
    return t ? *t : kNaT;
}

// Works in two passes, since the number of seams of the wanted kind is known only after asking
// about every block, and the array's length is fixed when it is made.
py::array seamTable(const Scan& scan, rec2txt::Seam kind, const char* dtypeName,
                    std::int32_t msPerSample) {
    std::vector<rec2txt::SeamRecord> seams;
    for (const ScannedBlock& scanned : scan.blocks) {
        const auto seam = rec2txt::seamBefore(scanned.block, msPerSample);
        if (seam && seam->kind == kind) {
            seams.push_back(*seam);
        }
    }
    py::array table = tableOf<SeamRow>(dtypeName, seams.size());
    SeamRow* row = rowsOf<SeamRow>(table);
    // The end is derived here rather than stored in the record: a start of 1000 ms and a duration
    // of 250 ms give an end of 1250 ms.
    for (const rec2txt::SeamRecord& s : seams) {
        *row++ = {s.afterBlock,           s.beforeBlock, s.start,
                  s.start + s.durationMs, s.durationMs,  s.samples};
    }
    return table;
}

// Copies the part that alarm and status runs have in common. It takes the fields by reference
// because AlarmRow and StatusRow are unrelated structs.
void fillRun(const rec2txt::BlockRun& run, std::uint64_t& first, std::uint64_t& last,
             std::int64_t& start, std::int64_t& end) {
    first = run.firstBlock;
    last = run.lastBlock;
    start = run.start;
    end = run.end;
}

}  // namespace

// The formats are little-endian and the rows are written in the machine's own byte order, so the
// two agree on little-endian machines. The 8 in alarm_chans must stay equal to
// rec2txt::kMaxChannels, which sizes the array in BlockRow.
void addTableDtypes(py::module_& module) {
    module.attr("BLOCK_DTYPE") =
        dtypeOf({{"block", "<u8", offsetof(BlockRow, block)},
                 {"offset", "<u8", offsetof(BlockRow, offset)},
                 {"check_id", "<u2", offsetof(BlockRow, checkId)},
                 {"status_flags", "<u2", offsetof(BlockRow, statusFlags)},
                 {"alarm_chans", "(8,)u1", offsetof(BlockRow, alarmChans)},
                 {"block_date", "<M8[s]", offsetof(BlockRow, blockDate)},
                 {"block_tick", "<u4", offsetof(BlockRow, blockTick)},
                 {"size", "<i4", offsetof(BlockRow, size)},
                 {"payload_length", "<i8", offsetof(BlockRow, payloadLength)},
                 {"sample_count", "<i4", offsetof(BlockRow, sampleCount)},
                 {"samples", "<i4", offsetof(BlockRow, samples)},
                 {"start", "<M8[ms]", offsetof(BlockRow, start)},
                 {"date_agrees", "?", offsetof(BlockRow, dateAgrees)}},
                sizeof(BlockRow));
    module.attr("GAP_DTYPE") = seamDtype("missing_samples");
    module.attr("OVERLAP_DTYPE") = seamDtype("overlapping_samples");
    module.attr("TIME_STEP_DTYPE") =
        dtypeOf({{"before_block", "<u8", offsetof(TimeStepRow, beforeBlock)},
                 {"step_ms", "<i8", offsetof(TimeStepRow, stepMs)}},
                sizeof(TimeStepRow));
    module.attr("DAMAGE_DTYPE") =
        dtypeOf({{"block", "<u8", offsetof(DamageRow, block)},
                 {"offset", "<u8", offsetof(DamageRow, offset)},
                 {"reason", "<U40", offsetof(DamageRow, reason)},
                 {"message", "<U80", offsetof(DamageRow, message)},
                 {"cut", "?", offsetof(DamageRow, cut)},
                 {"resumed_at", "<i8", offsetof(DamageRow, resumedAt)},
                 {"skipped_bytes", "<u8", offsetof(DamageRow, skippedBytes)},
                 {"skipped_ms", "<m8[ms]", offsetof(DamageRow, skippedMs)},
                 {"before", "<M8[ms]", offsetof(DamageRow, before)},
                 {"after", "<M8[ms]", offsetof(DamageRow, after)}},
                sizeof(DamageRow));
    module.attr("ALARM_DTYPE") = dtypeOf({{"channel", "<i4", offsetof(AlarmRow, channel)},
                                          {"first_block", "<u8", offsetof(AlarmRow, firstBlock)},
                                          {"last_block", "<u8", offsetof(AlarmRow, lastBlock)},
                                          {"start", "<M8[ms]", offsetof(AlarmRow, start)},
                                          {"end", "<M8[ms]", offsetof(AlarmRow, end)}},
                                         sizeof(AlarmRow));
    module.attr("STATUS_RUN_DTYPE") =
        dtypeOf({{"state", "<U5", offsetof(StatusRow, state)},
                 {"first_block", "<u8", offsetof(StatusRow, firstBlock)},
                 {"last_block", "<u8", offsetof(StatusRow, lastBlock)},
                 {"start", "<M8[ms]", offsetof(StatusRow, start)},
                 {"end", "<M8[ms]", offsetof(StatusRow, end)}},
                sizeof(StatusRow));
}

py::array blockTable(const Scan& scan) {
    py::array table = tableOf<BlockRow>("BLOCK_DTYPE", scan.blocks.size());
    BlockRow* row = rowsOf<BlockRow>(table);
    for (const ScannedBlock& scanned : scan.blocks) {
        const rec2txt::BlockInfo& b = scanned.block.info;
        const rec2txt::InfoBlock& info = b.info;
        // The row is put together in a local struct and then copied as bytes, so the array's
        // memory is never treated as holding BlockRow objects.
        BlockRow r{};
        r.block = b.number;
        r.offset = b.offset;
        r.checkId = info.checkId;
        r.statusFlags = info.statusFlags;
        std::memcpy(r.alarmChans, info.alarmChans.data(), sizeof r.alarmChans);
        // A date of 0 means none was recorded; passed on as it is, it would show as 1 January
        // 1970.
        r.blockDate = info.blockDate == 0 ? kNaT : std::int64_t{info.blockDate};
        r.blockTick = info.blockTick;
        r.size = info.blockSize;
        r.payloadLength = b.payloadLength;
        r.sampleCount = b.sampleCount;
        r.samples = b.samplesPerChannel;
        r.start = scanned.block.start;
        r.dateAgrees = rec2txt::dateAgreesWithTick(info.blockDate, info.blockTick);
        std::memcpy(row++, &r, sizeof r);
    }
    return table;
}

py::array gapTable(const Scan& scan, std::int32_t msPerSample) {
    return seamTable(scan, rec2txt::Seam::gap, "GAP_DTYPE", msPerSample);
}

py::array overlapTable(const Scan& scan, std::int32_t msPerSample) {
    return seamTable(scan, rec2txt::Seam::overlap, "OVERLAP_DTYPE", msPerSample);
}

// One row for each damage found, in the order of the scan. The reason is the error's name and the
// message its description, each cut to the width of its column.
py::array damageTable(const Scan& scan) {
    py::array table = tableOf<DamageRow>("DAMAGE_DTYPE", scan.damage.size());
    DamageRow* row = rowsOf<DamageRow>(table);
    for (const ScannedDamage& scanned : scan.damage) {
        const rec2txt::Damage& d = scanned.damage;
        DamageRow r{};
        r.block = d.block;
        r.offset = d.offset;
        putText(r.reason, rec2txt::errorName(d.reason.error));
        putText(r.message, rec2txt::describe(d.reason.error));
        r.cut = d.cut;
        // An integer column has no NaT, so -1, which no file offset can be, marks that reading did
        // not resume.
        r.resumedAt = d.resumedAt ? static_cast<std::int64_t>(*d.resumedAt) : -1;
        r.skippedBytes = d.skippedBytes;
        r.skippedMs = d.skippedMs().value_or(kNaT);
        r.before = instantOr(d.before);
        r.after = instantOr(d.after);
        std::memcpy(row++, &r, sizeof r);
    }
    return table;
}

// Only blocks that carry a time step get a row, so the steps are gathered first to learn how long
// the table is.
py::array timeStepTable(const Scan& scan) {
    std::vector<TimeStepRow> steps;
    for (const ScannedBlock& scanned : scan.blocks) {
        if (scanned.block.timeStepMs) {
            steps.push_back({scanned.block.info.number, *scanned.block.timeStepMs});
        }
    }
    py::array table = tableOf<TimeStepRow>("TIME_STEP_DTYPE", steps.size());
    TimeStepRow* row = rowsOf<TimeStepRow>(table);
    for (const TimeStepRow& step : steps) {
        std::memcpy(row++, &step, sizeof step);
    }
    return table;
}

py::array alarmTable(const Scan& scan) {
    py::array table = tableOf<AlarmRow>("ALARM_DTYPE", scan.alarms.size());
    AlarmRow* row = rowsOf<AlarmRow>(table);
    for (const rec2txt::AlarmRun& run : scan.alarms) {
        AlarmRow r{};
        r.channel = run.channel;
        fillRun(run, r.firstBlock, r.lastBlock, r.start, r.end);
        std::memcpy(row++, &r, sizeof r);
    }
    return table;
}

// The state's name goes into a column of five characters; a longer name would be cut, so a new
// state with a longer one needs both StatusRow and the dtype widened.
py::array statusRunTable(const Scan& scan) {
    py::array table = tableOf<StatusRow>("STATUS_RUN_DTYPE", scan.statusRuns.size());
    StatusRow* row = rowsOf<StatusRow>(table);
    for (const rec2txt::StatusRun& run : scan.statusRuns) {
        StatusRow r{};
        putText(r.state, rec2txt::statusStateName(run.state));
        fillRun(run, r.firstBlock, r.lastBlock, r.start, r.end);
        std::memcpy(row++, &r, sizeof r);
    }
    return table;
}

}  // namespace recpy
