// Writes the seed corpus of every harness into DIR/block_reader,
// DIR/whole_run, DIR/time_text, DIR/rectool and DIR/station_file: good
// recordings and damaged ones built by the recording writer, the hostile
// recordings of rectool's tests, command lines, time texts and station
// files.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/block_input.h"
#include "support/hostile_recordings.h"
#include "support/recording_writer.h"
#include "support/run_input.h"

namespace {

namespace fs = std::filesystem;

// Builds its seeds from code and fixed values. Each harness has a function that puts its cases
// into the input layout that harness reads and hands the bytes to save, one file per case. The
// recordings come from one list, recordings(), which the block reader, whole run and rectool seeds
// share. The order of that list matters: its first entry is also used for the cut files and the
// third-channel run, and an entry's place decides which arguments or export choice it is paired
// with.
constexpr std::uint32_t k10am = 36000000;
// The bytes of the header at the front of a recording's contents; afterHeader skips this many to
// reach the first block.
constexpr std::size_t kHeaderSize = 32036;

// The directory must exist already; main creates all five before the first seed is saved.
void save(const fs::path& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    writeFile((dir / name).string(), bytes);
}

// The rate per second over all channels is a separate argument and isn't derived, so a header can
// disagree with itself: the eight-channel recording has 1000 per channel but 80 in all.
HeaderFields headerOf(std::int32_t channels, std::int32_t rate, std::int32_t perSecond) {
    HeaderFields header;
    header.numChannels = channels;
    header.sampleRate = rate;
    header.samplesPerSecond = perSecond;
    return header;
}

std::vector<std::int16_t> ramp(std::size_t count, std::int32_t step) {
    std::vector<std::int16_t> samples;
    for (std::size_t k = 0; k < count; ++k) {
        // Climbs from -32768 and starts again when it passes 32767. With step 2741, k = 23 gives
        // 63043 - 32768 = 30275, and k = 24 gives 65784, which wraps to 248 and so to -32520. The
        // step must not be negative, or the remainder would take the value below 16 bits.
        samples.push_back(
            static_cast<std::int16_t>(static_cast<std::int32_t>(k) * step % 65536 - 32768));
    }
    return samples;
}

// Sets the tick, flags and payload without checking that they agree, and leaves the other fields
// at RawBlock's defaults. Damaged blocks are made by passing arrays that don't match or by
// changing a field afterwards.
RawBlock rawBlock(std::uint32_t tick, std::vector<std::uint8_t> flags,
                  std::vector<std::uint8_t> payload) {
    RawBlock block;
    block.blockTick = tick;
    block.flags = std::move(flags);
    block.payload = std::move(payload);
    return block;
}

RawBlock sizedBlock(std::int32_t blockSize) {
    RawBlock block = rawBlock(k10am, {}, {1, 2, 3});
    block.blockSize = blockSize;
    return block;
}

// Named recordings: good ones, and each way a block can be damaged.
std::vector<std::pair<std::string, RecordingWriter>> recordings() {
    std::vector<std::pair<std::string, RecordingWriter>> all;
    const auto add = [&all](std::string name, RecordingWriter writer) {
        all.emplace_back(std::move(name), std::move(writer));
    };
    RecordingWriter three(headerOf(3, 100, 300));
    // 30 samples of 3 channels are 10 each, or 100 ms at 100 per second, so the second block
    // follows directly. It ends at +200 ms and the third starts at +900, a gap of 700 ms. The
    // third's 31 samples leave one over after ten full groups.
    three.block(k10am, ramp(30, 2741))
        .block(k10am + 100, ramp(30, 3))
        .block(k10am + 900, ramp(31, 7));
    add("three-channels-with-gap", three);
    RecordingWriter one(headerOf(1, 10, 10));
    // 600 samples at 10 per second last a minute, so the second block joins the first without a
    // gap.
    one.block(k10am, ramp(600, 1)).block(k10am + 60000, ramp(600, 911));
    add("one-channel-two-minutes", one);
    RecordingWriter eight(headerOf(8, 1000, 80));
    // 83 samples are ten groups of eight and three left over.
    eight.block(1000, ramp(83, 400)).block(1100, ramp(8, 1));
    add("eight-channels-incomplete-group", eight);
    RecordingWriter wrap(headerOf(1, 100, 100));
    // The first tick is 6 below 2^32. Three samples at 100 per second last 30 ms, so the block
    // ends at tick 24 after the wrap, and the next one starts 76 ms later.
    wrap.block(4294967290U, {1, 2, 3}).block(100, {4, 5});
    add("ticks-wrap-past-32-bits", wrap);
    RecordingWriter full(headerOf(1, 200, 201));
    full.block(k10am, ramp(12000, 1));
    add("full-block-12000-samples", full);
    RecordingWriter perChannel(headerOf(1, 200, 201));
    // 12001 bytes are one more than a minute at 200 per second, yet fewer than 60 times the
    // header's 201 per second, which is 12060.
    perChannel.raw(rawBlock(k10am, {}, std::vector<std::uint8_t>(12001, 5)));
    add("over-12000-per-channel", perChannel);
    RecordingWriter tmpData(headerOf(1, 1, 1));
    // Here the header gives one sample per second, so 61 bytes are one more than a minute holds.
    tmpData.raw(rawBlock(k10am, {}, std::vector<std::uint8_t>(61, 5)));
    add("over-tmpdata", tmpData);
    RecordingWriter lastByte(headerOf(1, 100, 100));
    // Bit 1 of the flag byte marks the second sample as two bytes wide. The first sample takes
    // 0x05, which leaves just 0x9C for the second.
    lastByte.raw(rawBlock(k10am, {0x02}, {0x05, 0x9C}));
    add("two-byte-flag-one-byte-left", lastByte);
    // 23 is one byte short of an info block, and 2147483647 is the largest 32-bit size. A good
    // block comes first, so the reader has samples in hand when it meets the bad size.
    for (const std::int32_t size : {0, 23, 2147483647, -1}) {
        RecordingWriter sized(headerOf(1, 100, 100));
        sized.block(k10am, {1, 2}).raw(sizedBlock(size));
        add("block-size-" + (size < 0 ? std::string("negative") : std::to_string(size)), sized);
    }
    RecordingWriter badId(headerOf(2, 100, 200));
    RawBlock swapped = rawBlock(k10am + 50, {}, {1, 2});
    // This one field is what is wrong; the block before it is sound.
    swapped.checkId = 0x5AA5;
    badId.block(k10am, {1, 2, 3, 4}).raw(swapped);
    add("bad-check-id", badId);
    RecordingWriter empty(headerOf(1, 100, 100));
    empty.raw(rawBlock(k10am, {}, {}));
    add("empty-payload", empty);
    return all;
}

// Copies what follows the header, less cut bytes at the end. The contents must be at least
// kHeaderSize + cut bytes long, or the range would run backwards.
std::vector<std::uint8_t> afterHeader(const RecordingWriter& writer, std::size_t cut = 0) {
    const std::vector<std::uint8_t> file = writer.contents();
    return {file.begin() + kHeaderSize, file.end() - static_cast<std::ptrdiff_t>(cut)};
}

void blockReaderSeeds(const fs::path& dir) {
    for (const auto& [name, writer] : recordings()) {
        save(dir, name, joinBlockInput(writer.header(), afterHeader(writer)));
    }
    // A copy, because the list is a temporary that is gone at the end of this statement.
    const RecordingWriter first = recordings().front().second;
    // Subtracting from the full size fixes how many bytes are kept: a cut of blockBytes - 10
    // leaves the first 10 bytes after the header, however long the later blocks are.
    const std::size_t blockBytes = afterHeader(first).size();
    // Files that end inside an info block, inside a flag array and inside a payload.
    const std::pair<const char*, std::size_t> cuts[] = {{"cut-in-info-block", blockBytes - 10},
                                                        {"cut-in-flags", blockBytes - 30},
                                                        {"cut-in-payload", 1}};
    for (const auto& [name, cut] : cuts) {
        save(dir, name, joinBlockInput(first.header(), afterHeader(first, cut)));
    }
}

// A plain function pointer is enough, as the callers' lambdas capture nothing. No block is added,
// so the contents end with the header.
std::vector<std::uint8_t> headerOnly(void (*change)(HeaderFields&)) {
    HeaderFields header;
    change(header);
    return RecordingWriter(header).contents();
}

void wholeRunSeeds(const fs::path& dir) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"-c", "1"},
        {"-c", "1", "-s", "10:00:00.5", "-e", "10:00:00.95", "-h", "Heading %d"},
        {"-c1", "-s9:00", "-e9:30"},
        {"-c", "1", "-e", "10:00:00.070", "--"},
        {"-s", "0:0:0.05", "-c", "1", "-e", "1:0:0"},
    };
    std::size_t seed = 0;
    for (const auto& [name, writer] : recordings()) {
        // Hands out the command lines in turn: the first five recordings get one each, and the
        // sixth starts again with the first. Adding a recording in the middle of the list changes
        // the pairs after it.
        const std::vector<std::string>& args = commandLines[seed++ % commandLines.size()];
        save(dir, name, joinRunInput(args, writer.contents()));
    }
    const RecordingWriter three = recordings().front().second;
    // 10:00:00.15 is tick 36000150, in the middle of the second block, which covers 36000100 to
    // 36000200.
    save(dir, "third-channel", joinRunInput({"-c", "3", "-s", "10:00:00.15"}, three.contents()));
    const std::vector<std::uint8_t> plain = RecordingWriter().contents();
    save(dir, "rate-zero",
         joinRunInput({"-c", "1"}, headerOnly([](HeaderFields& h) { h.sampleRate = 0; })));
    save(dir, "channels-zero",
         joinRunInput({"-c", "1"}, headerOnly([](HeaderFields& h) { h.numChannels = 0; })));
    save(dir, "huge-buffers", joinRunInput({"-c", "1"}, headerOnly([](HeaderFields& h) {
                                               h.samplesPerSecond = 17895697;
                                           })));
    // 20 bytes are far fewer than kHeaderSize, so this input ends inside the header.
    save(dir, "short-header", joinRunInput({"-c", "1"}, std::vector<std::uint8_t>(20, 1)));
    const std::vector<std::vector<std::string>> refused = {
        {"-x"},
        {"-c"},
        {"-c", "9"},
        {"-s", "10:00", "-e", "9:00", "-c", "1"},
        {"-c", "1", "-s", std::string(300, '1')},
        {"-c", "1", "-e", "1:2:3:4"},
        {"-c", "1", "--", "-"},
    };
    for (std::size_t k = 0; k < refused.size(); ++k) {
        // The number is the place in the list, so new command lines belong at its end if the old
        // names are to stay.
        save(dir, "command-line-" + std::to_string(k), joinRunInput(refused[k], plain));
    }
}

void timeTextSeeds(const fs::path& dir) {
    const std::vector<std::string> texts = {
        "10:30:05.25",
        "1.5",
        "2:30",
        "1:02:03.004",
        "59.999999",
        "0:90",
        "10::5",
        "12abc",
        "1e3",
        "-1:30",
        "-0.001",
        "",
        ":::",
        "1:2:3:4",
        "abc",
        "x:10:5",
        " ",
        "inf",
        "0x1p3",
        "596524:0:0",
        "2147483647:60",
        "23:59:59.999",
        std::string(249, '1'),
        std::string(250, '1'),
    };
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // The file holds the characters of the text alone, with no newline or closing zero.
        save(dir, "text-" + std::to_string(k), {texts[k].begin(), texts[k].end()});
    }
}

// rectool's harness: a byte that chooses the export, then a recording as
// the whole run takes it, with no arguments.
void rectoolSeeds(const fs::path& dir) {
    std::uint8_t choice = 0;
    const auto add = [&](const std::string& name, const std::vector<std::uint8_t>& recording) {
        // The braces make a vector of one byte with this value; parentheses would make one of
        // choice zeros.
        std::vector<std::uint8_t> input{choice};
        const std::vector<std::uint8_t> rest = joinRunInput({}, recording);
        input.insert(input.end(), rest.begin(), rest.end());
        save(dir, name, input);
        // Runs 0, 7, 42, 217, 68, 91 and on, wrapping at 256. With this factor and addend all 256
        // values come up before one repeats, so neighbouring seeds differ in format, window and
        // threads.
        choice = static_cast<std::uint8_t>(choice * 5 + 7);
    };
    for (const auto& [name, writer] : recordings()) {
        add(name, writer.contents());
    }
    // Carries on with the choice where the recordings above left it.
    for (const HostileRecording& hostile : hostileRecordings()) {
        add(hostile.name, hostile.bytes);
    }
}

// The station files' harness: StationXML and TOML of the recording it
// matches them with (2 channels at 100 per second on 2025-12-01), one of
// several epochs, and files that are neither.
void stationFileSeeds(const fs::path& dir) {
    // Holds a channel from just after its opening tag to its closing tag. The texts below supply
    // the opening tag, so that channels can differ in code and dates and share the rest.
    const std::string channel =
        "<Latitude>1</Latitude><Longitude>2</Longitude><Elevation>3</Elevation>"
        "<Depth>0</Depth><Azimuth>0</Azimuth><Dip>-90</Dip><SampleRate>100</SampleRate>"
        "<Response><InstrumentSensitivity><Value>1e9</Value><Frequency>1</Frequency>"
        "<InputUnits><Name>M/S</Name></InputUnits><OutputUnits><Name>COUNTS</Name>"
        "</OutputUnits></InstrumentSensitivity></Response></Channel>\n";
    // Leaves the station open for channels; a text is well formed once tail closes it.
    const std::string head =
        "<?xml version=\"1.0\"?>\n<FDSNStationXML xmlns=\"http://www.fdsn.org/xml/station/1\" "
        "schemaVersion=\"1.2\"><Source>s</Source><Created>2025-01-01T00:00:00Z</Created>\n"
        "<Network code=\"7A\"><Station code=\"KW03\"><Latitude>1</Latitude>"
        "<Longitude>2</Longitude><Elevation>3</Elevation><Site><Name>x</Name></Site>\n";
    const std::string tail = "</Station></Network></FDSNStationXML>\n";
    // The second text splits HHZ into two epochs that meet at noon, inside the recording's day, so
    // matching has to choose by time.
    const std::vector<std::string> texts = {
        head + "<Channel code=\"HHZ\" locationCode=\"00\">" + channel +
            "<Channel code=\"HHN\" locationCode=\"00\">" + channel + tail,
        head + "<Channel code=\"HHZ\" locationCode=\"00\" endDate=\"2025-12-01T12:00:00Z\">" +
            channel +
            "<Channel code=\"HHZ\" locationCode=\"00\" startDate=\"2025-12-01T12:00:00Z\">" +
            channel + "<Channel code=\"HHN\" locationCode=\"00\">" + channel + tail,
        "network = \"7A\"\nstation = \"KW03\"\nlocation = \"00\"\nlatitude = 1\n"
        "longitude = 2\nelevation = 3\n[[channel]]\nnumber = 1\ncode = \"HHZ\"\ndip = -90\n"
        "sensitivity = 1e9\nsensitivity_frequency = 1\nunits = \"M/S\"\n"
        "[[channel]]\nnumber = 2\ncode = \"HHN\"\nazimuth = 0\n",
        "{\"network\": \"7A\"}\n",
        "<html><body/></html>",
    };
    for (std::size_t k = 0; k < texts.size(); ++k) {
        save(dir, "station-" + std::to_string(k), {texts[k].begin(), texts[k].end()});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // Deletes whatever DIR held, so seeds that were renamed or dropped don't linger. DIR must
    // therefore hold nothing worth keeping, such as inputs a fuzzer has found.
    fs::remove_all(root);
    // These names must match the directories passed to the functions below.
    for (const char* harness :
         {"block_reader", "whole_run", "time_text", "rectool", "station_file"}) {
        fs::create_directories(root / harness);
    }
    blockReaderSeeds(root / "block_reader");
    wholeRunSeeds(root / "whole_run");
    timeTextSeeds(root / "time_text");
    rectoolSeeds(root / "rectool");
    stationFileSeeds(root / "station_file");
    return 0;
}
