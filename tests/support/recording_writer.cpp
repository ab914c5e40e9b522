/*
 * Assembles a recording as a fixed-size header followed by blocks in the order of the calls.
 * Samples go through encodeSamples into a RawBlock, and raw() appends its parts to blocks_; a
 * damaged block can be handed to raw() directly. Each raw() call also records the count, size and
 * offset from which headerBytes() fills the fields the caller left unset, so the header has to be
 * taken after the last block. Bytes added through bytes() do not enter those figures.
 */
#include "support/recording_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr std::size_t kHeaderSize = 32036;
constexpr std::size_t kInfoBlockSize = 24;

// Low byte first, whatever the host's byte order: 0xA55A is stored as 5A A5.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

// The size comes from the blockSize argument; block.blockSize is not read here, so the caller
// settles which of the two sizes to claim.
std::vector<std::uint8_t> infoBlockBytes(const RawBlock& block, std::int32_t blockSize) {
    std::vector<std::uint8_t> info;
    info.reserve(24);
    put16(info, block.checkId);
    put16(info, block.statusFlags);
    info.insert(info.end(), block.alarms.begin(), block.alarms.end());
    put32(info, block.blockDate);
    put32(info, block.blockTick);
    put32(info, static_cast<std::uint32_t>(blockSize));
    return info;
}

// Bit k of the flags, lowest bit first, tells whether sample k takes two bytes. The samples 5,
// 300, -200 give the flag byte 0x06 and the payload 05 2C 01 38 FF.
void encodeSamples(std::span<const std::int16_t> interleaved, std::vector<std::uint8_t>& flags,
                   std::vector<std::uint8_t>& payload) {
    flags.assign((interleaved.size() + 7) / 8, 0);
    payload.clear();
    for (std::size_t k = 0; k < interleaved.size(); ++k) {
        const std::int16_t sample = interleaved[k];
        if (sample >= -128 && sample <= 127) {
            payload.push_back(static_cast<std::uint8_t>(sample));
        } else {
            flags[k / 8] = static_cast<std::uint8_t>(flags[k / 8] | (1U << (k % 8)));
            put16(payload, static_cast<std::uint16_t>(sample));
        }
    }
}

RecordingWriter::RecordingWriter(HeaderFields header) : header_(header) {}

std::int32_t RecordingWriter::flagLen() const {
    // One bit for each sample of a minute and a byte more: 300 samples per second give 18000 / 8 +
    // 1 = 2251.
    return header_.samplesPerSecond * 60 / 8 + 1;
}

std::int32_t RecordingWriter::msPerSample() const {
    // Whole milliseconds, rounded down: a rate of 300 gives 3. The rate must not be 0.
    return 1000 / header_.sampleRate;
}

RecordingWriter& RecordingWriter::block(std::uint32_t blockTick,
                                        std::span<const std::int16_t> interleaved) {
    return block(BlockFields{.blockTick = blockTick}, interleaved);
}

RecordingWriter& RecordingWriter::block(const BlockFields& fields,
                                        std::span<const std::int16_t> interleaved) {
    RawBlock raw;
    raw.blockTick = fields.blockTick;
    raw.blockDate = fields.blockDate;
    raw.statusFlags = fields.statusFlags;
    raw.alarms = fields.alarms;
    encodeSamples(interleaved, raw.flags, raw.payload);
    return this->raw(raw);
}

RecordingWriter& RecordingWriter::block(std::uint32_t blockTick,
                                        std::initializer_list<std::int16_t> interleaved) {
    return block(blockTick, std::span<const std::int16_t>(interleaved.begin(), interleaved.size()));
}

RecordingWriter& RecordingWriter::raw(const RawBlock& block) {
    const auto flagBytes = static_cast<std::size_t>(flagLen());
    // Checked before anything is appended, so a refused block leaves the writer as it was.
    if (block.flags.size() > flagBytes) {
        throw std::invalid_argument("flag bytes beyond flagLen");
    }
    const std::size_t trueSize = kInfoBlockSize + flagBytes + block.payload.size();
    // A claimed blockSize changes only the number in the info block and the header; the bytes
    // appended stay those of the parts given.
    const std::int32_t size = block.blockSize.value_or(static_cast<std::int32_t>(trueSize));
    // Taken before the block is appended, so it is the block's start: 32036 for the first. Bytes
    // already moved out count too, as blocks_ no longer holds them.
    lastBlockOffset_ = static_cast<std::uint32_t>(kHeaderSize + movedBytes_ + blocks_.size());
    const std::vector<std::uint8_t> info = infoBlockBytes(block, size);
    blocks_.insert(blocks_.end(), info.begin(), info.end());
    blocks_.insert(blocks_.end(), block.flags.begin(), block.flags.end());
    blocks_.insert(blocks_.end(), flagBytes - block.flags.size(), 0);
    blocks_.insert(blocks_.end(), block.payload.begin(), block.payload.end());
    ++blockCount_;
    lastBlockSize_ = size;
    return *this;
}

RecordingWriter& RecordingWriter::bytes(std::span<const std::uint8_t> tail) {
    blocks_.insert(blocks_.end(), tail.begin(), tail.end());
    return *this;
}

// The offsets count from the end of the header, so out needs kHeaderSize bytes kept free in front
// of the first blocks. Afterwards contents() and save() hold only the blocks added since.
void RecordingWriter::moveBlocksTo(std::FILE* out) {
    if (std::fwrite(blocks_.data(), 1, blocks_.size(), out) != blocks_.size()) {
        throw std::runtime_error("cannot write blocks");
    }
    movedBytes_ += blocks_.size();
    blocks_.clear();
}

std::vector<std::uint8_t> RecordingWriter::headerBytes() const {
    std::vector<std::uint8_t> file;
    file.reserve(kHeaderSize);
    put32(file, header_.headerCheck);
    put32(file, static_cast<std::uint32_t>(header_.sampleRate));
    put32(file, static_cast<std::uint32_t>(header_.samplesPerSecond));
    put32(file, static_cast<std::uint32_t>(header_.numChannels));
    put32(file, static_cast<std::uint32_t>(header_.numBlocks.value_or(blockCount_)));
    put32(file, static_cast<std::uint32_t>(header_.lastBlockSize.value_or(lastBlockSize_)));
    put32(file, header_.firstBlockTime);
    put32(file, header_.lastBlockTime);
    put32(file, header_.lastFileOffset.value_or(lastBlockOffset_));
    // The nine fields above take 36 bytes, which leaves 32000 zeros.
    file.resize(kHeaderSize, 0);  // the block table
    return file;
}

std::vector<std::uint8_t> RecordingWriter::contents(std::size_t limit) const {
    std::vector<std::uint8_t> file = headerBytes();
    file.insert(file.end(), blocks_.begin(), blocks_.end());
    // The cut comes after the header is built, so a shortened file still claims all its blocks.
    if (file.size() > limit) {
        file.resize(limit);
    }
    return file;
}

void RecordingWriter::save(const std::string& path, std::size_t limit) const {
    writeFile(path, contents(limit));
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test covers it as well.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened reads as empty, without an exception.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
