/*
 * Splits a day file's bytes into miniSEED records with libmseed and decodes their samples on
 * demand. parseDayFile walks the bytes from end to end, reads headers only and gives up at the
 * first record that is broken or foreign to the stream. decodeRecord later unpacks one record from
 * the same bytes by its offset; it relies on parseDayFile having filled the DayFile and set
 * libmseed's globals.
 */
#include "rectool/archive/day_file.h"

#include <libmseed.h>

#include <cmath>
#include <memory>

#include "rectool/output/messages.h"

namespace rectool {

namespace {

struct RecordFree {
    void operator()(MSRecord* record) const { msr_free(&record); }
};

// libmseed's unpacking reads byte orders and encodings to force from the
// environment once, into its globals: none forced, before any record.
void prepareMseedReading() {
    static const bool prepared = [] {
        MS_UNPACKHEADERBYTEORDER(-1);
        MS_UNPACKDATABYTEORDER(-1);
        MS_UNPACKENCODINGFORMAT(-1);
        MS_UNPACKENCODINGFALLBACK(-1);
        prepareMseedPacking();  // which silences its messages
        return true;
    }();
    static_cast<void>(prepared);
}

// Cuts trailing spaces only, so a code of spaces alone becomes empty and matches a stream whose
// code is empty.
std::string trimmed(const char* code) {
    std::string text(code);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Why a record is not one of the stream's; empty when it is.
std::string foreignRecord(const MSRecord& record, const MseedStream& stream) {
    const std::string codes = joined(trimmed(record.network), ".", trimmed(record.station), ".",
                                     trimmed(record.location), ".", trimmed(record.channel));
    const std::string wanted =
        joined(stream.network, ".", stream.station, ".", stream.location, ".", stream.channel);
    if (codes != wanted) {
        return joined("it holds ", codes, ", not ", wanted);
    }
    // The tolerance is relative, as a header holds the rate as a factor and a multiplier that may
    // not give it exactly: at 100 per second, a difference of up to 0.0001 passes.
    if (std::abs(record.samprate - stream.sampleRate) > 1e-6 * stream.sampleRate) {
        return joined("it holds samples at ", std::to_string(record.samprate), " per second, not ",
                      std::to_string(stream.sampleRate));
    }
    switch (record.encoding) {
        case DE_ASCII:
        case DE_FLOAT32:
        case DE_FLOAT64:
        case DE_GEOSCOPE24:
        case DE_GEOSCOPE163:
        case DE_GEOSCOPE164:
            return "it holds samples that are not integers";
        default:
            return {};
    }
}

rec2txt::UnixMs toMs(hptime_t t) {
    const hptime_t perMs = HPTMODULUS / 1000;
    // To the nearest ms, the same on either side of 1970.
    const hptime_t shifted = t + perMs / 2;
    // Integer division truncates toward zero, so negative values are rounded down by hand. With
    // 1000 ticks to the ms, 1500 gives 2, -1500 gives -1 and -1501 gives -2.
    return static_cast<rec2txt::UnixMs>(shifted >= 0 ? shifted / perMs
                                                     : -((-shifted + perMs - 1) / perMs));
}

}  // namespace

std::optional<DayFile> parseDayFile(std::vector<std::uint8_t> bytes, const MseedStream& stream,
                                    std::string& why) {
    prepareMseedReading();
    DayFile file;
    file.bytes = std::move(bytes);
    MSRecord* parsed = nullptr;
    std::unique_ptr<MSRecord, RecordFree> owner;
    for (std::size_t at = 0; at < file.bytes.size();) {
        const std::size_t left = file.bytes.size() - at;
        // libmseed takes the length as an int; the cap keeps a file beyond 2 GiB from overflowing
        // it.
        const int length = static_cast<int>(std::min<std::size_t>(left, 1U << 30));
        char* record = reinterpret_cast<char*>(file.bytes.data() + at);
        const int status = msr_parse(record, length, &parsed, -1, 0, 0);
        // msr_parse reuses the record it is handed, so the owner lets go of the pointer first; a
        // plain reset to the same pointer would free the record still in use.
        static_cast<void>(owner.release());
        owner.reset(parsed);
        // A record length of zero or less would keep the loop from moving on.
        if (status != 0 || parsed == nullptr || parsed->reclen <= 0 || parsed->samplecnt < 0) {
            why = joined("no miniSEED record at offset ", std::to_string(at),
                         status > 0 ? " (the file ends inside it)" : "");
            return std::nullopt;
        }
        if (std::string foreign = foreignRecord(*parsed, stream); !foreign.empty()) {
            why = joined("the record at offset ", std::to_string(at),
                         " is not of this file: ", foreign);
            return std::nullopt;
        }
        ArchivedRecord kept;
        kept.offset = at;
        kept.length = static_cast<std::size_t>(parsed->reclen);
        kept.startMs = toMs(parsed->starttime);
        kept.count = static_cast<std::size_t>(parsed->samplecnt);
        // A record without samples has nothing to unpack, so decodeRecord returns at once for it.
        kept.decoded = kept.count == 0;
        file.records.push_back(std::move(kept));
        at += static_cast<std::size_t>(parsed->reclen);
    }
    return file;
}

bool decodeRecord(DayFile& file, std::size_t index, std::string& why) {
    ArchivedRecord& record = file.records[index];
    if (record.decoded) {
        return true;
    }
    MSRecord* parsed = nullptr;
    char* bytes = reinterpret_cast<char*>(file.bytes.data() + record.offset);
    const int status = msr_unpack(bytes, static_cast<int>(record.length), &parsed, 1, 0);
    const std::unique_ptr<MSRecord, RecordFree> owner(parsed);
    // The count must be the header's, since the merge places the record by it and indexes the
    // samples up to it. Type 'i' means 32-bit integers, which the cast below relies on.
    if (status != MS_NOERROR || parsed == nullptr || parsed->sampletype != 'i' ||
        parsed->numsamples != static_cast<std::int64_t>(record.count)) {
        why = joined("the samples of the record at offset ", std::to_string(record.offset),
                     " cannot be decoded");
        return false;
    }
    const auto* samples = static_cast<const std::int32_t*>(parsed->datasamples);
    record.samples.assign(samples, samples + parsed->numsamples);
    record.decoded = true;
    return true;
}

}  // namespace rectool
