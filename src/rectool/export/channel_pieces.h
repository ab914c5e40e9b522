#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "rec2txt/timeline_reader.h"
#include "rectool/export/field_layout.h"

// One channel's samples of a block as a worker hands them to a writer that
// gathers them by channel (miniSEED, the archive): the group's number, the
// instant of the first sample and the count, then the samples, 2 bytes
// each in the machine's order.

namespace rectool {

struct ChannelPiece {
    std::uint64_t group = 0;
    rec2txt::UnixMs startMs = 0;
    std::uint64_t count = 0;
};

// The most bytes a piece of a block of mostRows rows takes.
[[nodiscard]] inline std::size_t channelPieceCapacity(const FieldLayout& layout) {
    return sizeof(ChannelPiece) + static_cast<std::size_t>(layout.mostRows) * sizeof(std::int16_t);
}

// Writes the piece of group's channel at `at`; returns its end.
inline char* makeChannelPiece(const FieldLayout& layout, std::size_t group, char* at,
                              const rec2txt::TimelineBlock& block, rec2txt::SampleRange wanted,
                              std::span<const std::int16_t> samples) {
    const auto stride = static_cast<std::size_t>(layout.stride);
    const auto column = static_cast<std::size_t>(layout.columns[group]);
    const ChannelPiece piece{group, block.start + std::int64_t{wanted.first} * layout.msPerSample,
                             static_cast<std::uint64_t>(wanted.count)};
    std::memcpy(at, &piece, sizeof piece);
    at += sizeof piece;
    for (std::size_t i = 0; i < piece.count; ++i) {
        const std::int16_t sample =
            samples[(static_cast<std::size_t>(wanted.first) + i) * stride + column];
        std::memcpy(at, &sample, sizeof sample);
        at += sizeof sample;
    }
    return at;
}

// The piece that makeChannelPiece made, and its samples' bytes.
[[nodiscard]] inline ChannelPiece readChannelPiece(std::string_view made,
                                                   std::string_view& samples) {
    ChannelPiece piece;
    std::memcpy(&piece, made.data(), sizeof piece);
    samples = made.substr(sizeof piece, piece.count * sizeof(std::int16_t));
    return piece;
}

}  // namespace rectool
