/*
 * Carries each channel's 16-bit samples from the adding thread to the output as packed records.
 * add() gathers them by lane, send() numbers a chunk and queues it, a packer takes it in packOn()
 * and leaves its records in done_, and writeNext() collects them from there in sequence order,
 * back on the adding thread. With packers running, the mutex guards the queues, done_ and the
 * spare buffers; sent_, written_, failed_ and the record numbering belong to the adding thread
 * alone. finish() comes after the last add(), since it flushes the lanes and stops the packers.
 */
#include "rectool/export/mseed/mseed_lanes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace rectool {

MseedLanes::MseedLanes(std::vector<MseedStream> streams, unsigned threads, Output& output)
    : output_(output) {
    for (MseedStream& stream : streams) {
        Lane lane;
        lane.stream = std::move(stream);
        lanes_.push_back(std::move(lane));
    }
    for (std::size_t k = 0; k < lanes_.size(); ++k) {
        // With 4 lanes the first chunks go at 16384, 32768, 49152 and 65536 bytes; after its
        // first, add() sets a lane to the full 65536.
        lanes_[k].chunkBytes = kChunkSamples * (k + 1) / lanes_.size() * sizeof(std::int16_t);
    }
    prepareMseedPacking();
    // Fewer packers than asked for, or none, where the system has no more
    // threads to give: the records are the same.
    const unsigned packers = packersFor(lanes_.size(), threads);
    // Room is made before any thread starts: were growing the vector to throw later, destroying
    // threads not yet joined would end the program.
    packers_.reserve(packers);
    try {
        for (unsigned k = 0; k < packers; ++k) {
            packers_.emplace_back([this] { packOn(); });
        }
    } catch (const std::system_error&) {
        // Those started pack.
    }
}

// With 0 or 1 threads there are no packers and send() packs on the adding thread; 8 threads for 3
// lanes give 3.
unsigned MseedLanes::packersFor(std::size_t lanes, unsigned threads) {
    return threads > 1 ? static_cast<unsigned>(std::min<std::size_t>(threads, lanes)) : 0;
}

namespace {

// Chunks handed on and not yet written.
std::size_t chunksInFlight(std::size_t lanes, std::size_t packers) {
    return 2 * packers + lanes;
}

}  // namespace

std::size_t MseedLanes::memoryBound(std::size_t lanes, unsigned threads,
                                    std::int32_t recordLength) {
    // A chunk's samples, and its records: at most 4 bytes a sample, and
    // the headers of a record each.
    const std::size_t chunk = kChunkSamples * sizeof(std::int16_t) + kChunkSamples * 4 +
                              2 * static_cast<std::size_t>(recordLength);
    // Its lane's packer joins what the last chunk left (less than a record
    // can hold) to it, as 16-bit and as 32-bit samples.
    const std::size_t packing = 2 * kChunkSamples * (sizeof(std::int16_t) + 4);
    const std::size_t inFlight = chunksInFlight(lanes, packersFor(lanes, threads));
    return 2 * inFlight * chunk + lanes * (packing + chunk);
}

MseedLanes::~MseedLanes() {
    stop();
}

void MseedLanes::stop() {
    {
        // Set under the mutex, so that a packer between testing the condition and falling asleep
        // cannot miss the end.
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (std::thread& packer : packers_) {
        packer.join();
    }
    // Lets stop() run again, as the destructor does after finish(), without joining a thread
    // twice.
    packers_.clear();
}

void MseedLanes::add(std::size_t lane, rec2txt::UnixMs startMs, std::string_view samples) {
    Chunk& gathering = lanes_[lane].gathering;
    const std::size_t count = samples.size() / sizeof(std::int16_t);
    gathering.samples.insert(gathering.samples.end(), samples.begin(),
                             samples.begin() + static_cast<std::ptrdiff_t>(2 * count));
    gathering.runs.push_back({startMs, count});
    // The samples of one call stay in one chunk, which may therefore be larger than chunkBytes.
    if (gathering.samples.size() >= lanes_[lane].chunkBytes) {
        send(lane, MseedFlush::wholeRecords);
        lanes_[lane].chunkBytes = kChunkSamples * sizeof(std::int16_t);
    }
    writeNext(false);
}

bool MseedLanes::finish() {
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
        // Sent even when nothing has gathered: the lane may still hold samples its last chunk
        // left, and only a flushing chunk packs those.
        send(lane, MseedFlush::all);
    }
    while (written_ < sent_ && !failed_ && output_.ok()) {
        writeNext(true);
    }
    stop();
    // A bad output ends the loop above too but does not make this false; the caller learns of it
    // from the output.
    return !failed_;
}

// Hands the lane's gathered samples on as its next chunk.
void MseedLanes::send(std::size_t lane, MseedFlush flush) {
    Lane& to = lanes_[lane];
    Chunk chunk = std::exchange(to.gathering, {});
    chunk.flush = flush;
    chunk.sequence = sent_++;
    if (packers_.empty()) {
        Packed& packed = done_[chunk.sequence];
        if (!spareRecords_.empty()) {
            packed.records = std::move(spareRecords_.back());
            spareRecords_.pop_back();
        }
        pack(to, chunk, packed);
        to.gathering.samples = std::move(chunk.samples);
        to.gathering.samples.clear();
        return;
    }
    // A bounded number of chunks in flight bounds the memory they take.
    while (sent_ - written_ > chunksInFlight(lanes_.size(), packers_.size()) && !failed_ &&
           output_.ok()) {
        // This chunk is counted in sent_ but not queued yet. The limit is at least 3, so the chunk
        // waited for is an older one, already queued. With 3 lanes and 2 packers the limit is 7.
        writeNext(true);
    }
    {
        const std::lock_guard lock(mutex_);
        to.queued.push_back(std::move(chunk));
        // A lane stands in ready_ at most once, and not while it is being packed, so one packer at
        // a time uses its left and joined samples without the lock.
        if (!to.scheduled) {
            to.scheduled = true;
            ready_.push_back(lane);
        }
        if (!spareSamples_.empty()) {
            to.gathering.samples = std::move(spareSamples_.back());
            spareSamples_.pop_back();
        }
    }
    work_.notify_one();
}

// The lane's chunk after what its last chunk left; leaves what fills no
// whole record.
void MseedLanes::pack(Lane& lane, const Chunk& chunk, Packed& packed) const {
    // Runs on packer threads, where an escaping exception would end the program; lack of memory
    // becomes a flag that writeNext() reads.
    try {
        const std::size_t kept = lane.left.size();
        lane.joined.resize(kept + chunk.samples.size() / sizeof(std::int16_t));
        std::copy(lane.left.begin(), lane.left.end(), lane.joined.begin());
        if (!chunk.samples.empty()) {  // the last chunk of a lane may hold none
            std::memcpy(lane.joined.data() + kept, chunk.samples.data(), chunk.samples.size());
        }
        lane.joinedRuns.assign(lane.leftRuns.begin(), lane.leftRuns.end());
        lane.joinedRuns.insert(lane.joinedRuns.end(), chunk.runs.begin(), chunk.runs.end());
        lane.timed.clear();
        std::size_t at = 0;
        for (const Run& run : lane.joinedRuns) {
            // These spans point into joined, which must keep its size until the packing is done.
            lane.timed.push_back({run.startMs, std::span(lane.joined).subspan(at, run.count)});
            at += run.count;
        }
        // The trace's implied time is carried over with left samples, so that a chunk boundary
        // does not reset what time steps are measured against. With none left, the first run's own
        // start counts.
        const std::optional<MseedPacked> done =
            packMseedRecords(lane.stream, lane.timed, packed.records, chunk.flush, lane.scratch,
                             kept > 0 ? lane.leftTraceMs : std::nullopt);
        if (!done) {
            packed.failed = true;
            return;
        }
        // What is left starts inside the run that holds sample done->samples,
        // and goes on with the trace that holds it.
        const std::size_t count = done->samples;
        lane.leftRuns.clear();
        std::size_t first = 0;
        for (const Run& run : lane.joinedRuns) {
            // For two runs of 1000 samples with 1500 packed, the first is dropped and the second
            // keeps its last 500, starting 500 intervals later.
            if (first + run.count > count) {
                const std::size_t into = count > first ? count - first : 0;
                lane.leftRuns.push_back(
                    {run.startMs + static_cast<std::int64_t>(into) * lane.stream.msPerSample,
                     run.count - into});
            }
            first += run.count;
        }
        lane.leftTraceMs = done->nextTraceMs;
        lane.left.assign(lane.joined.begin() + static_cast<std::ptrdiff_t>(count),
                         lane.joined.end());
    } catch (const std::bad_alloc&) {
        packed.failed = true;
    }
}

void MseedLanes::packOn() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !ready_.empty(); });
        if (ending_) {
            return;
        }
        const std::size_t lane = ready_.front();
        ready_.pop_front();
        // A lane in ready_ has at least one chunk queued, so front() is valid.
        Chunk chunk = std::move(lanes_[lane].queued.front());
        lanes_[lane].queued.pop_front();
        Packed packed;
        if (!spareRecords_.empty()) {
            packed.records = std::move(spareRecords_.back());
            spareRecords_.pop_back();
        }
        lock.unlock();
        pack(lanes_[lane], chunk, packed);
        lock.lock();
        done_[chunk.sequence] = std::move(packed);
        chunk.samples.clear();
        spareSamples_.push_back(std::move(chunk.samples));
        // Tested under the same lock as send() queues with, so no chunk is left in a lane that
        // nobody will pack. A lane with more goes to the back, behind the lanes already waiting.
        if (lanes_[lane].queued.empty()) {
            lanes_[lane].scheduled = false;
        } else {
            ready_.push_back(lane);
            work_.notify_one();
        }
        packed_.notify_one();
    }
}

void MseedLanes::writeNext(bool wait) {
    while (written_ < sent_) {
        Packed next;
        {
            std::unique_lock lock(mutex_);
            if (wait) {
                packed_.wait(lock, [&] { return done_.count(written_) > 0; });
            }
            // Chunks may be packed out of order: with 5 and 6 done but not 4, nothing is written
            // until 4 arrives, then all three.
            const auto found = done_.find(written_);
            if (found == done_.end()) {
                return;
            }
            next = std::move(found->second);
            done_.erase(found);
        }
        ++written_;
        wait = false;
        if (next.failed) {
            failed_ = true;
            return;
        }
        // Numbered here because only here is the final order known. The first lane's record length
        // serves for all, so the streams must share one.
        sequence_.renumber(next.records, lanes_.front().stream.recordLength);
        output_.write(std::string_view(reinterpret_cast<const char*>(next.records.data()),
                                       next.records.size()));
        // Emptied but with its capacity kept, as pack() appends to the records it is given.
        next.records.clear();
        const std::lock_guard lock(mutex_);
        spareRecords_.push_back(std::move(next.records));
    }
}

}  // namespace rectool
