#include "rectool/archive/archive_format.h"

#include <cstring>
#include <limits>

#include "rectool/export/channel_pieces.h"
#include "rectool/output/messages.h"

namespace rectool {

std::size_t ArchiveFormat::groupCapacity() const {
    return channelPieceCapacity(layout_);
}

char* ArchiveFormat::make(std::size_t group, char* at, const rec2txt::TimelineBlock& block,
                          rec2txt::SampleRange wanted,
                          std::span<const std::int16_t> samples) const {
    return makeChannelPiece(layout_, group, at, block, wanted, samples);
}

std::unique_ptr<FormatOutput> ArchiveFormat::open(std::size_t, const std::string&,
                                                  rec2txt::UnixMs) {
    return std::make_unique<ArchiveGathering>(streams_, store_);
}

void ArchiveGathering::gather(std::size_t channel, rec2txt::UnixMs startMs,
                              std::string_view samples) {
    const std::int64_t ms = streams_[channel].msPerSample;
    const std::int64_t span = store_.layout().spanMs();
    std::size_t count = samples.size() / sizeof(std::int16_t);
    const char* from = samples.data();
    while (count > 0) {
        const rec2txt::UnixMs spanStart = store_.layout().spanStart(startMs);
        // The samples before the span's end: those at startMs + i * ms < end.
        const std::int64_t room = (spanStart + span - startMs + ms - 1) / ms;
        const auto take = static_cast<std::size_t>(
            std::min<std::int64_t>(room, static_cast<std::int64_t>(count)));
        NewRun run{startMs, std::vector<std::int16_t>(take)};
        std::memcpy(run.samples.data(), from, take * sizeof(std::int16_t));
        gathered_[{spanStart, channel}].push_back(std::move(run));
        gatheredBytes_ += take * sizeof(std::int16_t);
        from += take * sizeof(std::int16_t);
        count -= take;
        startMs += static_cast<std::int64_t>(take) * ms;
    }
}

void ArchiveGathering::write(std::string_view made) {
    if (!ok()) {
        return;
    }
    std::string_view samples;
    const ChannelPiece piece = readChannelPiece(made, samples);
    // A walk that has gone on to a later span is done with the earlier ones,
    // but for a clock that goes back, whose samples are merged after them.
    if (!mergeBefore(piece.startMs)) {
        return;
    }
    gather(piece.group, piece.startMs, samples);
    if (gatheredBytes_ > kGatheredMemory) {
        static_cast<void>(mergeBefore(std::numeric_limits<rec2txt::UnixMs>::max()));
    }
}

bool ArchiveGathering::mergeBefore(rec2txt::UnixMs before) {
    const std::int64_t span = store_.layout().spanMs();
    while (!gathered_.empty() && gathered_.begin()->first.first + span <= before) {
        const auto first = gathered_.begin();
        const std::size_t channel = first->first.second;
        std::size_t bytes = 0;
        for (const NewRun& run : first->second) {
            bytes += run.samples.size() * sizeof(std::int16_t);
        }
        const bool merged = store_.merge(streams_[channel], first->first.first, first->second);
        gatheredBytes_ -= bytes;
        gathered_.erase(first);
        if (!merged) {
            gathered_.clear();
            gatheredBytes_ = 0;
            return false;
        }
    }
    return true;
}

std::string ArchiveGathering::failureText() const {
    return joined(store_.failedPath(), ": cannot be written: ", std::strerror(store_.error()));
}

bool ArchiveGathering::close() {
    return mergeBefore(std::numeric_limits<rec2txt::UnixMs>::max()) && ok();
}

}  // namespace rectool
