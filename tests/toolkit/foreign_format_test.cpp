// The files of the field told by their first bytes, and a recording, or
// bytes of no known kind, never taken for one of them.

#include "toolkit/foreign_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/recording_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The fixed header of a miniSEED 2 data record, then zeros to 512 bytes.
Bytes miniSeedRecord(char quality) {
    Bytes record = bytesOf(std::string("000001") + quality + " STA    HH1XX");
    record.resize(512);
    record[20] = 0x07;  // the start time's year, 2026, big-endian
    record[21] = 0xEA;
    return record;
}

// A SAC header of 632 bytes: the sample interval first, the header
// version 6 at word 76, in the byte order given.
Bytes sacHeader(float delta, bool bigEndian) {
    Bytes header(632 + 400);
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            header[at + i] = static_cast<std::uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
    };
    std::uint32_t bits = 0;
    std::memcpy(&bits, &delta, sizeof bits);
    put(0, bits);
    put(76 * 4, 6);
    return header;
}

struct Case {
    const char* what;
    Bytes head;
    std::optional<std::string> format;
};

TEST(ForeignFormat, TellsTheFieldsFilesByTheirFirstBytes) {
    RecordingWriter recording;
    recording.block(0, {1, 2, 3});
    Bytes noMark = recording.contents();
    noMark[0] = 0;
    Bytes noVersion = sacHeader(0.01F, false);
    noVersion[76 * 4] = 5;
    const Case cases[] = {
        {"miniSEED", miniSeedRecord('D'), "miniSEED"},
        {"miniSEED of quality M", miniSeedRecord('M'), "miniSEED"},
        {"miniSEED 3", Bytes{'M', 'S', 3, 0, 0, 0}, "miniSEED"},
        {"no quality", miniSeedRecord('X'), std::nullopt},
        {"SAC", sacHeader(0.01F, false), "SAC"},
        {"SAC big-endian", sacHeader(0.005F, true), "SAC"},
        {"SAC of no interval", sacHeader(0.0F, false), std::nullopt},
        {"SAC of another version", noVersion, std::nullopt},
        {"csv", bytesOf("time,ch1,ch2\n2026-12-01T10:00:00.000Z,0,-8\n"), "csv"},
        {"tsv", bytesOf("seconds\tch1\n0.000\t-22\n"), "tsv"},
        {"the converter's sample text",
         bytesOf("Demo, channel 1\r\n5501      (1f10.0)            0.010     603.      30.000    "
                 "\r\n0\r\n"),
         "a sample text file, as rec2txt writes"},
        {"csv of one line", bytesOf("time,ch1,ch2\n"), "csv"},
        {"text", bytesOf("Field notes, 1 December\nStation KW03\n"), "text"},
        {"UTF-8 text", bytesOf("Stationsbuch f\xC3\xBCr KW03\n"), "text"},
        {"a recording", recording.contents(), std::nullopt},
        {"a recording without its mark", noMark, std::nullopt},
        {"nothing", Bytes{}, std::nullopt},
        {"a control character", bytesOf("time\x01,ch1\n"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toolkit::foreignFormatOf(c.head), c.format) << c.what;
    }
}

}  // namespace
