#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/mseed/mseed_records.h"

// An archive's day file read back: its miniSEED records, each with its
// place in the file, its first sample's instant and its sample count from
// its header; a record's samples are decoded only when they are needed,
// so that adding a minute to a day file decodes only the records it
// touches. Built only with libmseed (REC2TXT_HAVE_MSEED).

namespace rectool {

struct ArchivedRecord {
    std::size_t offset = 0;
    std::size_t length = 0;
    rec2txt::UnixMs startMs = 0;  // of its first sample, to the ms
    std::size_t count = 0;        // its samples
    bool decoded = false;
    std::vector<std::int32_t> samples;  // once decoded

    [[nodiscard]] rec2txt::UnixMs lastMs(std::int32_t msPerSample) const {
        return startMs + static_cast<std::int64_t>(count) * msPerSample - msPerSample;
    }
};

struct DayFile {
    std::vector<std::uint8_t> bytes;      // the file as it is
    std::vector<ArchivedRecord> records;  // in file order
};

// The records of a day file's bytes, each of the stream's codes and rate
// and of an integer encoding. Nothing, and why, for bytes that are not
// such records from end to end.
[[nodiscard]] std::optional<DayFile> parseDayFile(std::vector<std::uint8_t> bytes,
                                                  const MseedStream& stream, std::string& why);

// Decodes the record's samples; false, and why, when they cannot be.
[[nodiscard]] bool decodeRecord(DayFile& file, std::size_t index, std::string& why);

}  // namespace rectool
