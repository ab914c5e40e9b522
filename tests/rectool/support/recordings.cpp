/*
 * Builds a recording block by block through chained calls, handing the bytes to a writer. Two
 * positions move on with the calls: the time of the next block and the index of the next generated
 * sample. Shifts and damaged blocks move the time but not the index, so the generated values run
 * on across them.
 */
#include "rectool/support/recordings.h"

Series::Series(std::int64_t startMs, HeaderFields header)
    : writer_(header),
      next_(startMs),
      channels_(header.numChannels),
      msPerSample_(1000 / header.sampleRate) {}

HeaderFields Series::defaultHeader() {
    HeaderFields header;
    header.sampleRate = 10;
    header.samplesPerSecond = 20;
    header.numChannels = 2;
    return header;
}

// Channel 1 is a ramp from -25 to 24, and the others step by 37 within -1000 to 999, so swapped
// channels show up.
std::int16_t Series::valueOf(std::int64_t i, std::int32_t channel) {
    if (channel == 1) {
        return static_cast<std::int16_t>(i % 50 - 25);
    }
    return static_cast<std::int16_t>((i * 37) % 2000 - 1000);
}

BlockFields Series::fieldsAt(BlockFields extras) const {
    // The tick is the time of day in ms and replaces what extras holds. The date, in seconds, is
    // filled in just where extras leaves it 0.
    extras.blockTick = static_cast<std::uint32_t>(next_ % 86400000);
    if (extras.blockDate == 0) {
        extras.blockDate = static_cast<std::uint32_t>(next_ / 1000);
    }
    return extras;
}

Series& Series::block(std::int32_t samplesPerChannel, BlockFields extras) {
    std::vector<std::int16_t> interleaved;
    for (std::int32_t i = 0; i < samplesPerChannel; ++i) {
        for (std::int32_t c = 1; c <= channels_; ++c) {
            interleaved.push_back(valueOf(sampleIndex_ + i, c));
        }
    }
    // Moved here and not in samples, so values a test passes in directly leave the generated
    // sequence alone.
    sampleIndex_ += samplesPerChannel;
    return samples(interleaved, extras);
}

Series& Series::blocks(int count, std::int32_t samplesPerChannel) {
    for (int i = 0; i < count; ++i) {
        block(samplesPerChannel);
    }
    return *this;
}

Series& Series::samples(const std::vector<std::int16_t>& interleaved, BlockFields extras) {
    writer_.block(fieldsAt(extras), interleaved);
    // 40 interleaved values of 2 channels are 20 samples each, which at 100 ms move the time on by
    // 2000 ms.
    next_ += static_cast<std::int64_t>(interleaved.size() / static_cast<std::size_t>(channels_)) *
             msPerSample_;
    return *this;
}

Series& Series::shift(std::int64_t ms) {
    // A positive shift leaves a gap before the next block, a negative one makes it overlap.
    next_ += ms;
    return *this;
}

Series& Series::damaged(std::int32_t samplesPerChannel) {
    RawBlock raw;
    raw.checkId = 0x1234;
    const BlockFields fields = fieldsAt({});
    raw.blockTick = fields.blockTick;
    raw.blockDate = fields.blockDate;
    raw.payload.assign(static_cast<std::size_t>(samplesPerChannel * channels_), 1);
    writer_.raw(raw);
    // Time passes as for a good block of this length, so the next block starts where it would have
    // ended.
    next_ += std::int64_t{samplesPerChannel} * msPerSample_;
    return *this;
}

Series& Series::tail(std::vector<std::uint8_t> bytes) {
    writer_.bytes(bytes);
    return *this;
}

void Series::save(const std::string& path, std::size_t limit) const {
    writer_.save(path, limit);
}
