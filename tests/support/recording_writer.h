#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Builds recording files byte for byte, good ones and damaged ones.

struct HeaderFields {
    std::uint32_t headerCheck = 1;
    std::int32_t sampleRate = 100;
    std::int32_t samplesPerSecond = 300;
    std::int32_t numChannels = 3;
    // Left unset, these follow from the blocks written.
    std::optional<std::int32_t> numBlocks;
    std::optional<std::int32_t> lastBlockSize;
    std::optional<std::uint32_t> lastFileOffset;
    std::uint32_t firstBlockTime = 0;
    std::uint32_t lastBlockTime = 0;
};

// A data block given part by part, for blocks the encoder would not make.
struct RawBlock {
    std::uint16_t checkId = 0xA55A;
    std::uint32_t blockTick = 0;
    std::vector<std::uint8_t> flags;  // padded with zeros to flagLen
    std::vector<std::uint8_t> payload;
    std::optional<std::int32_t> blockSize;  // unset: the true size
    std::uint16_t statusFlags = 0;
    std::array<std::uint8_t, 8> alarms{};  // byte n: channel n + 1
    std::uint32_t blockDate = 0;
};

// The info block fields that the samples do not decide.
struct BlockFields {
    std::uint32_t blockTick = 0;
    std::uint32_t blockDate = 0;
    std::uint16_t statusFlags = 0;
    std::array<std::uint8_t, 8> alarms{};
};

class RecordingWriter {
  public:
    explicit RecordingWriter(HeaderFields header = {});

    // flagLen and msPerSample as the converter derives them from the header.
    std::int32_t flagLen() const;
    std::int32_t msPerSample() const;

    // A block of interleaved samples: one byte each where it fits a signed
    // byte, two otherwise, with the flag array to match.
    RecordingWriter& block(std::uint32_t blockTick, std::span<const std::int16_t> interleaved);
    RecordingWriter& block(std::uint32_t blockTick,
                           std::initializer_list<std::int16_t> interleaved);
    RecordingWriter& block(const BlockFields& fields, std::span<const std::int16_t> interleaved);
    RecordingWriter& raw(const RawBlock& block);
    // Any bytes at the end of the file.
    RecordingWriter& bytes(std::span<const std::uint8_t> tail);

    // For recordings too large to hold: the blocks written so far go to out
    // and are let go of; the header, written last, still counts them.
    void moveBlocksTo(std::FILE* out);
    std::vector<std::uint8_t> headerBytes() const;

    // The file as built, cut to at most limit bytes.
    std::vector<std::uint8_t> contents(std::size_t limit = SIZE_MAX) const;
    void save(const std::string& path, std::size_t limit = SIZE_MAX) const;

    const HeaderFields& header() const { return header_; }

  private:
    HeaderFields header_;
    std::vector<std::uint8_t> blocks_;
    std::int32_t blockCount_ = 0;
    std::int32_t lastBlockSize_ = 0;
    std::uint32_t lastBlockOffset_ = 0;
    std::uint64_t movedBytes_ = 0;  // block bytes already handed to moveBlocksTo
};

// The 24 bytes that begin a data block.
std::vector<std::uint8_t> infoBlockBytes(const RawBlock& block, std::int32_t blockSize);

// The flag array and payload the encoder makes for interleaved samples.
void encodeSamples(std::span<const std::int16_t> interleaved, std::vector<std::uint8_t>& flags,
                   std::vector<std::uint8_t>& payload);

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> readFile(const std::string& path);
