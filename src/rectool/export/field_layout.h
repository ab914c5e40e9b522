#pragma once

#include <cstdint>
#include <vector>

#include "rec2txt/header.h"

// How the samples handed to a writer of the field's formats lie: rows of
// one sample instant each, interleaved, and the column of each selected
// channel in a row. A recording's blocks give rows of all its channels; a
// segment read into memory gives rows of the channels it holds.

namespace rectool {

struct FieldLayout {
    std::int32_t stride = 0;             // samples of one row
    std::vector<std::int32_t> channels;  // the number of each selected channel, from 1
    std::vector<std::int32_t> columns;   // where its samples lie in a row
    std::int32_t sampleRate = 0;         // per second, as the header gives it
    std::int32_t msPerSample = 0;        // the spacing of the full times
    std::int32_t mostRows = 0;           // the most rows one call hands over
};

// The layout of a recording's blocks for the channels (counted from 1).
[[nodiscard]] inline FieldLayout recordingLayout(const rec2txt::FileHeader& header,
                                                 const std::vector<std::int32_t>& channels) {
    FieldLayout layout{
        header.numChannels, channels,           {},
        header.sampleRate,  header.msPerSample, rec2txt::samplesPerChannelCapacity(header)};
    for (const std::int32_t channel : channels) {
        layout.columns.push_back(channel - 1);
    }
    return layout;
}

}  // namespace rectool
