#include "rectool/archive/day_merge.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "rectool/archive/piece_packer.h"
#include "rectool/archive/sample_set.h"

namespace rectool {

namespace {

using rec2txt::UnixMs;

void noteConflict(std::vector<ConflictSpan>& spans, UnixMs t, std::int32_t msPerSample) {
    if (!spans.empty() && t > spans.back().last && 2 * (t - spans.back().last) <= 3 * msPerSample) {
        spans.back().last = t;
        ++spans.back().samples;
        return;
    }
    spans.push_back({t, t, 1});
}

// Spans in time order, those that touch joined.
void settleSpans(std::vector<ConflictSpan>& spans, std::int32_t msPerSample) {
    std::sort(spans.begin(), spans.end(),
              [](const ConflictSpan& a, const ConflictSpan& b) { return a.first < b.first; });
    std::vector<ConflictSpan> joinedSpans;
    for (const ConflictSpan& span : spans) {
        if (!joinedSpans.empty() && 2 * (span.first - joinedSpans.back().last) <= 3 * msPerSample) {
            joinedSpans.back().last = std::max(joinedSpans.back().last, span.last);
            joinedSpans.back().samples += span.samples;
        } else {
            joinedSpans.push_back(span);
        }
    }
    spans = std::move(joinedSpans);
}

struct Overlay {
    SampleSet set;
    MergeCounts counts;
    std::optional<UnixMs> firstChange;
    bool selfConflict = false;
};

// The span of the new samples, from the first to the last instant.
struct NewSpan {
    UnixMs first = std::numeric_limits<UnixMs>::max();
    UnixMs last = std::numeric_limits<UnixMs>::min();
};

NewSpan spanOf(const NewRuns& runs, std::int32_t ms) {
    NewSpan span;
    for (const NewRun& run : runs) {
        if (!run.samples.empty()) {
            span.first = std::min(span.first, run.startMs);
            span.last = std::max(
                span.last, run.startMs + static_cast<std::int64_t>(run.samples.size() - 1) * ms);
        }
    }
    return span;
}

// Runs work() on this thread and on workers - 1 more, all joined before
// it returns; fewer where threads cannot be had, this one doing what they
// would have.
template <typename Work>
void workOnThreads(std::size_t workers, Work&& work) {
    std::vector<std::thread> helpers;
    try {
        for (std::size_t w = 1; w < workers; ++w) {
            helpers.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer helpers.
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// Decodes the records at the indexes, on threads at once; false, and why,
// when one cannot be decoded.
bool decodeRecords(DayFile& existing, const std::vector<std::size_t>& indexes, unsigned threads,
                   std::string& why) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex whyLock;
    const auto work = [&] {
        std::string failure;
        for (std::size_t k = next++; k < indexes.size() && !failed; k = next++) {
            try {
                if (!decodeRecord(existing, indexes[k], failure)) {
                    const std::lock_guard<std::mutex> lock(whyLock);
                    if (!failed.exchange(true)) {
                        why = failure;
                    }
                }
            } catch (const std::bad_alloc&) {
                const std::lock_guard<std::mutex> lock(whyLock);
                if (!failed.exchange(true)) {
                    why = "out of memory";
                }
            }
        }
    };
    // Enough records for each thread to be worth starting.
    constexpr std::size_t kRecordsPerThread = 256;
    const std::size_t workers =
        std::clamp<std::size_t>(indexes.size() / kRecordsPerThread, 1, std::max(threads, 1U));
    workOnThreads(workers, work);
    return !failed;
}

// Whether every sample of the run meets, in the records (in time order,
// none within half an interval of the one before), an archived sample of
// its own value: the archive holds it already.
bool runIsArchived(const std::vector<const ArchivedRecord*>& records, const NewRun& run,
                   std::int32_t ms) {
    const auto near = [ms](UnixMs a, UnixMs b) { return 2 * (a > b ? a - b : b - a) <= ms; };
    auto record = records.begin();
    std::size_t index = 0;
    bool placed = false;
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        const UnixMs t = run.startMs + static_cast<std::int64_t>(i) * ms;
        if (placed && ++index >= (*record)->count) {
            ++record;
            placed = false;
        }
        if (placed && !near((*record)->startMs + static_cast<std::int64_t>(index) * ms, t)) {
            placed = false;
        }
        if (!placed) {
            if (i == 0) {
                record = std::partition_point(
                    records.begin(), records.end(),
                    [&](const ArchivedRecord* r) { return 2 * (t - r->lastMs(ms)) > ms; });
            }
            while (record != records.end() && 2 * (t - (*record)->lastMs(ms)) > ms) {
                ++record;
            }
            if (record == records.end()) {
                return false;
            }
            const std::int64_t offset = t - (*record)->startMs;
            index = static_cast<std::size_t>(offset >= 0 ? (offset + ms / 2) / ms : 0);
            if (index >= (*record)->count ||
                !near((*record)->startMs + static_cast<std::int64_t>(index) * ms, t)) {
                return false;
            }
            placed = true;
        }
        if ((*record)->samples[index] != run.samples[i]) {
            return false;
        }
    }
    return true;
}

// Whether the archive holds every new sample already, looked at on
// threads at once without changing anything; false when the records it
// would look in are not in time order, so that only a merge can tell.
bool allArchived(const DayFile& existing, const std::vector<std::size_t>& picked,
                 const NewRuns& runs, std::int32_t ms, unsigned threads) {
    std::vector<const ArchivedRecord*> records;
    for (const std::size_t i : picked) {
        const ArchivedRecord& record = existing.records[i];
        if (!records.empty() && 2 * (record.startMs - records.back()->lastMs(ms)) <= ms) {
            return false;
        }
        records.push_back(&record);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> missing{false};
    const auto work = [&] {
        for (std::size_t k = next++; k < runs.size() && !missing; k = next++) {
            if (!runIsArchived(records, runs[k], ms)) {
                missing = true;
            }
        }
    };
    const std::size_t workers = std::clamp<std::size_t>(runs.size() / 16, 1, std::max(threads, 1U));
    workOnThreads(workers, work);
    return !missing;
}

// The records that `take` picks and no call laid before, decoded; false,
// and why, when one cannot be decoded.
template <typename Take>
bool pickArchived(DayFile& existing, const std::vector<bool>& laid, Take&& take, unsigned threads,
                  std::vector<std::size_t>& picked, std::string& why) {
    picked.clear();
    for (std::size_t i = 0; i < existing.records.size(); ++i) {
        if (!laid[i] && take(existing.records[i], i)) {
            picked.push_back(i);
        }
    }
    return decodeRecords(existing, picked, threads, why);
}

// Lays the picked records over the set.
void layArchived(Overlay& overlay, DayFile& existing, std::vector<bool>& laid,
                 const std::vector<std::size_t>& picked) {
    for (const std::size_t i : picked) {
        laid[i] = true;
        ArchivedRecord& record = existing.records[i];
        overlay.set.overlay(
            record.startMs, std::move(record.samples), SampleSource::archived,
            [&overlay](const SampleMeeting& m) {
                if (m.met != nullptr && *m.met != m.value) {
                    overlay.selfConflict = true;
                }
            },
            [](std::size_t) {});
    }
}

void layNew(Overlay& overlay, const NewRuns& runs, bool replace) {
    const std::int32_t ms = overlay.set.msPerSample();
    std::unordered_set<const std::int32_t*> replacedAt;
    const auto changeAt = [&overlay](UnixMs t) {
        overlay.firstChange = std::min(overlay.firstChange.value_or(t), t);
    };
    for (const NewRun& run : runs) {
        const std::span<const std::int16_t> values = run.samples;
        MergeCounts& counts = overlay.counts;
        overlay.set.overlay(
            run.startMs, values, SampleSource::added,
            [&](const SampleMeeting& m) {
                if (m.met == nullptr) {
                    ++counts.added;
                    changeAt(m.t);
                } else if (*m.met == m.value) {
                    ++counts.present;
                } else {
                    ++counts.conflicts;
                    noteConflict(counts.spans, m.t, ms);
                    // The first new sample at a time replaces an archived one;
                    // a later one of the same run is only compared.
                    if (replace && m.metSource == SampleSource::archived &&
                        replacedAt.insert(m.met).second) {
                        *m.met = m.value;
                        ++counts.replaced;
                        changeAt(m.t);
                    }
                }
            },
            [&counts](std::size_t equal) { counts.present += static_cast<std::int64_t>(equal); });
    }
}

// How many records from the file's start stay as they are: those in time
// order that end before the first change, and before every later record,
// but the last of them when the change goes on right after it.
std::size_t keptRecords(const DayFile& existing, UnixMs firstChange, std::int32_t ms) {
    const std::vector<ArchivedRecord>& records = existing.records;
    std::vector<UnixMs> laterStart(records.size() + 1, std::numeric_limits<UnixMs>::max());
    for (std::size_t i = records.size(); i-- > 0;) {
        const UnixMs start = records[i].count == 0 ? laterStart[i + 1] : records[i].startMs;
        laterStart[i] = std::min(laterStart[i + 1], start);
    }
    std::size_t kept = 0;
    std::optional<UnixMs> last;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].count == 0) {
            break;
        }
        const UnixMs end = records[i].lastMs(ms);
        const bool inOrder = !last || records[i].startMs > *last;
        if (!inOrder || 2 * (firstChange - end) <= ms || laterStart[i + 1] <= end) {
            break;
        }
        last = end;
        kept = i + 1;
    }
    if (kept > 0 &&
        rec2txt::continuityBetween(*last, firstChange, ms).seam == rec2txt::Seam::continuous) {
        --kept;
    }
    return kept;
}

// The pieces to pack of the runs after `after`.
std::vector<std::vector<TimedSamples32>> piecesToPack(const SampleSet& set,
                                                      std::optional<UnixMs> after) {
    std::vector<std::vector<TimedSamples32>> pieces;
    PieceCutter<TimedSamples32> cutter(set.msPerSample());
    const auto keep = [&pieces](std::vector<TimedSamples32>&& piece) {
        pieces.push_back(std::move(piece));
    };
    for (const auto& [start, run] : set.runs()) {
        if (!after || start > *after) {
            cutter.add({start, run.values}, keep);
        }
    }
    cutter.finish(keep);
    return pieces;
}

// The piece's samples as 16-bit ones, as the recorder's are, and as runs
// that the packer takes; false when one does not fit 16 bits, as only a
// day file written elsewhere may hold.
bool asSixteenBits(const std::vector<TimedSamples32>& piece, std::vector<std::int16_t>& values,
                   std::vector<TimedSamples>& runs) {
    std::size_t total = 0;
    for (const TimedSamples32& run : piece) {
        total += run.samples.size();
    }
    values.resize(total);
    runs.clear();
    std::size_t at = 0;
    for (const TimedSamples32& run : piece) {
        for (std::size_t i = 0; i < run.samples.size(); ++i) {
            const std::int32_t value = run.samples[i];
            if (value < std::numeric_limits<std::int16_t>::min() ||
                value > std::numeric_limits<std::int16_t>::max()) {
                return false;
            }
            values[at + i] = static_cast<std::int16_t>(value);
        }
        runs.push_back(
            {run.startMs, std::span<const std::int16_t>(values).subspan(at, run.samples.size())});
        at += run.samples.size();
    }
    return true;
}

// The records of the pieces, in their order; why, when any could not be packed.
std::optional<std::string> packPieces(const std::vector<std::vector<TimedSamples32>>& pieces,
                                      const MseedStream& stream, unsigned threads,
                                      std::vector<std::uint8_t>& out) {
    std::vector<std::vector<std::uint8_t>> packed(pieces.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> wide{false};
    const auto work = [&] {
        std::vector<std::int32_t> scratch;
        std::vector<std::int16_t> values;
        std::vector<TimedSamples> runs;
        for (std::size_t p = next++; p < pieces.size() && !failed; p = next++) {
            try {
                if (!asSixteenBits(pieces[p], values, runs)) {
                    wide = failed = true;
                } else if (!packMseedRecords(stream, runs, packed[p], MseedFlush::all, scratch)) {
                    failed = true;
                }
            } catch (const std::bad_alloc&) {
                failed = true;
            }
        }
    };
    prepareMseedPacking();
    const std::size_t workers =
        std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(pieces.size(), 1));
    workOnThreads(workers, work);
    if (wide) {
        return "it holds samples beyond 16 bits, which are not repacked; it is left as it is";
    }
    if (failed) {
        return "its records could not be packed: out of memory";
    }
    for (const std::vector<std::uint8_t>& records : packed) {
        out.insert(out.end(), records.begin(), records.end());
    }
    return std::nullopt;
}

}  // namespace

std::optional<MergedDayFile> mergeDayFile(DayFile* existing, const NewRuns& runs,
                                          const MseedStream& stream, bool replace, unsigned threads,
                                          std::string& why) {
    try {
        const std::int32_t ms = stream.msPerSample;
        Overlay overlay{SampleSet(ms), {}, std::nullopt, false};
        std::vector<bool> laid(existing != nullptr ? existing->records.size() : 0);
        // First the records that new samples may meet.
        const NewSpan span = spanOf(runs, ms);
        const auto meetsNew = [&span, ms](const ArchivedRecord& record, std::size_t) {
            return record.count > 0 && 2 * (record.startMs - span.last) <= ms &&
                   2 * (span.first - record.lastMs(ms)) <= ms;
        };
        std::vector<std::size_t> picked;
        if (existing != nullptr) {
            if (!pickArchived(*existing, laid, meetsNew, threads, picked, why)) {
                return std::nullopt;
            }
            // A run over what is archived already changes nothing.
            if (allArchived(*existing, picked, runs, ms, threads)) {
                MergedDayFile merged;
                for (const NewRun& run : runs) {
                    merged.counts.present += static_cast<std::int64_t>(run.samples.size());
                }
                return merged;
            }
            layArchived(overlay, *existing, laid, picked);
        }
        layNew(overlay, runs, replace);
        MergedDayFile merged;
        settleSpans(overlay.counts.spans, ms);
        merged.counts = std::move(overlay.counts);
        if (!overlay.firstChange) {
            return merged;
        }
        std::optional<UnixMs> keptEnd;
        std::size_t keptBytes = 0;
        if (existing != nullptr) {
            merged.keptRecords = keptRecords(*existing, *overlay.firstChange, ms);
            // Then the records after those kept, which are repacked.
            const auto repacked = [&merged](const ArchivedRecord&, std::size_t i) {
                return i >= merged.keptRecords;
            };
            if (!pickArchived(*existing, laid, repacked, threads, picked, why)) {
                return std::nullopt;
            }
            layArchived(overlay, *existing, laid, picked);
            if (merged.keptRecords > 0) {
                const ArchivedRecord& last = existing->records[merged.keptRecords - 1];
                keptEnd = last.lastMs(ms);
                keptBytes = last.offset + last.length;
            }
            merged.bytes.assign(existing->bytes.begin(),
                                existing->bytes.begin() + static_cast<std::ptrdiff_t>(keptBytes));
        }
        if (overlay.selfConflict) {
            why =
                "it holds two samples at one time with other values, which repacking would "
                "lose; it is left as it is";
            return std::nullopt;
        }
        merged.changed = true;
        const std::size_t newFrom = merged.bytes.size();
        if (auto failure =
                packPieces(piecesToPack(overlay.set, keptEnd), stream, threads, merged.bytes)) {
            why = std::move(*failure);
            return std::nullopt;
        }
        MseedSequence sequence(static_cast<std::int32_t>(merged.keptRecords % 999999 + 1));
        sequence.renumber(std::span(merged.bytes).subspan(newFrom), stream.recordLength);
        return merged;
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return std::nullopt;
    }
}

}  // namespace rectool
