/*
 * Keeps every sample of the given channels for as long as they fit a limit, and gives all of them
 * up once they don't. work() copies a block's rows on a worker; add() appends them in file order
 * to one list per channel and records in stretches_ which times they cover. Both look at keeping_,
 * which letGo() clears for good.
 */
#include "rectool/model/sample_keeper.h"

#include <algorithm>
#include <cstring>

namespace rectool {

SampleKeeper::SampleKeeper(std::vector<std::int32_t> channels, std::int32_t msPerSample,
                           std::int32_t rowsPerBlock, std::size_t most)
    : channels_(std::move(channels)),
      msPerSample_(std::max(msPerSample, 1)),
      rowsPerBlock_(static_cast<std::size_t>(std::max(rowsPerBlock, 0))),
      most_(most),
      samples_(channels_.size()) {}

std::size_t SampleKeeper::madeCapacity() const {
    return channels_.size() * rowsPerBlock_ * sizeof(std::int16_t);
}

std::size_t SampleKeeper::work(const ChannelRows& rows, std::span<char> out) const {
    const auto n = static_cast<std::size_t>(std::max(rows.rows, 0));
    // The relaxed read may come late; that costs only a needless copy, as add() decides for
    // itself.
    if (!keeping_.load(std::memory_order_relaxed) || n == 0 || n > rowsPerBlock_ ||
        out.size() < madeCapacity() || rows.channels != channels_.size()) {
        return 0;
    }
    // The channels' rows one after another, as they are kept.
    const std::size_t bytes = n * channels_.size() * sizeof(std::int16_t);
    std::memcpy(out.data(), rows.data, bytes);
    return bytes;
}

void SampleKeeper::letGo() {
    keeping_.store(false, std::memory_order_relaxed);
    stretches_ = {};
    // Leaves one empty list per channel, so that indexing by channel still works.
    samples_.assign(samples_.size(), {});
}

void SampleKeeper::add(const BlockPart& part, std::span<const char> made) {
    if (!whole() || part.rows <= 0) {
        return;
    }
    const auto rows = static_cast<std::size_t>(part.rows);
    // A worker that saw the keeping end, or could not copy, made nothing.
    if (made.size() != rows * channels_.size() * sizeof(std::int16_t) ||
        kept_ + rows * channels_.size() > most_) {
        letGo();
        return;
    }
    kept_ += rows * channels_.size();
    // A stretch from 1000 with 200 samples at 5 ms goes on only with a part that starts at 2000;
    // another start opens a new stretch.
    const bool follows =
        !stretches_.empty() &&
        stretches_.back().start + stretches_.back().count * msPerSample_ == part.start;
    if (follows) {
        stretches_.back().count += part.rows;
    } else if (stretches_.size() == kMostStretches) {
        letGo();
        return;
    } else {
        stretches_.push_back({part.start, part.rows});
    }
    // Each channel grows by the same rows, so the counts in stretches_ hold for all of them.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        std::vector<std::int16_t>& kept = samples_[i];
        const std::size_t at = kept.size();
        kept.resize(at + rows);
        std::memcpy(kept.data() + at, made.data() + i * rows * sizeof(std::int16_t),
                    rows * sizeof(std::int16_t));
    }
}

}  // namespace rectool
