#include "rectool/archive/archive_format.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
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
    return std::make_unique<ArchiveGathering>(streams_, store_, threads_);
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
        const Key key{spanStart, channel};
        auto at = gathered_.find(key);
        if (at == gathered_.end()) {
            at = gathered_.emplace(key, Gathered(streams_[channel].msPerSample)).first;
            struct stat status {};
            at->second.packing =
                ::stat(store_.pathOf(streams_[channel], spanStart).c_str(), &status) != 0 &&
                errno == ENOENT;
        }
        at->second.runs.push_back(std::move(run));
        packAsItComes(key, at->second, at->second.runs.back());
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

// While the runs follow each other, with no sample within half an
// interval of the one before, they are packed in the pieces a merge
// would cut them into; else they are left to the merge.
void ArchiveGathering::packAsItComes(const Key& key, Gathered& gathered, const NewRun& run) {
    if (!gathered.packing) {
        return;
    }
    const std::int32_t ms = streams_[key.second].msPerSample;
    if (gathered.last && 2 * (run.startMs - *gathered.last) <= ms) {
        gathered.packing = false;
        return;
    }
    gathered.last = run.startMs + static_cast<std::int64_t>(run.samples.size() - 1) * ms;
    const MseedStream& stream = streams_[key.second];
    gathered.cutter.add(TimedSamples{run.startMs, run.samples},
                        [&](std::vector<TimedSamples>&& piece) {
                            gathered.jobs.push_back(packer_.submit(stream, std::move(piece)));
                        });
}

void ArchiveGathering::finishPacking(const Key& key, Gathered& gathered) {
    if (!gathered.packing) {
        return;
    }
    const MseedStream& stream = streams_[key.second];
    gathered.cutter.finish([&](std::vector<TimedSamples>&& piece) {
        gathered.jobs.push_back(packer_.submit(stream, std::move(piece)));
    });
}

bool ArchiveGathering::packedRecords(const Key& key, Gathered& gathered,
                                     std::vector<std::vector<std::uint8_t>>& records) {
    finishPacking(key, gathered);
    bool packed = true;
    for (const auto& job : gathered.jobs) {
        packer_.wait(*job);
        packed = packed && !job->failed;
        if (packed) {
            records.push_back(std::move(job->records));
        }
        job->records = {};
    }
    gathered.jobs.clear();
    if (!packed) {
        records.clear();
    }
    return packed;
}

bool ArchiveGathering::mergeBefore(rec2txt::UnixMs before) {
    const std::int64_t span = store_.layout().spanMs();
    // The last pieces of every day file to merge, packed at once.
    for (auto& [key, gathered] : gathered_) {
        if (key.first + span > before) {
            break;
        }
        finishPacking(key, gathered);
    }
    bool trim = false;
    // The day files' samples came and went on many threads, whose
    // allocators would keep what they freed: given back once they are
    // merged, so that memory holds the day being gathered and no more.
    struct Trim {
        bool& due;
        ~Trim() {
            if (due) {
                ::malloc_trim(0);
            }
        }
    } trimmed{trim};
    while (!gathered_.empty() && gathered_.begin()->first.first + span <= before) {
        const auto first = gathered_.begin();
        const std::size_t channel = first->first.second;
        Gathered& gathered = first->second;
        std::size_t bytes = 0;
        for (const NewRun& run : gathered.runs) {
            bytes += run.samples.size() * sizeof(std::int16_t);
        }
        std::vector<std::vector<std::uint8_t>> records;
        const bool packed = gathered.packing && packedRecords(first->first, gathered, records);
        // Jobs of a day file no longer packed as it came are done with.
        for (const auto& job : gathered.jobs) {
            packer_.wait(*job);
        }
        const bool merged = store_.merge(streams_[channel], first->first.first, gathered.runs,
                                         packed ? &records : nullptr);
        gatheredBytes_ -= bytes;
        gathered_.erase(first);
        trim = true;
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
