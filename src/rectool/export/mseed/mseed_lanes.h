#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/mseed/mseed_records.h"
#include "rectool/output/output.h"

// The miniSEED records of an export, packed across the blocks the samples
// come in, so that only the end of a trace (a gap, an overlap, the end of
// the export) leaves a record partly filled, whatever the record length.
//
// Each channel's samples gather in a lane of their own; every
// kChunkSamples of them make a chunk (the lanes' first chunks are shorter,
// each by a share of its own, so that the lanes' chunks come one after
// another rather than all at once), which one of the packing threads
// packs into whole records, leaving the samples that fill no whole record
// to the lane's next chunk. A lane's chunks are packed one after another,
// different lanes' at once. The records of the chunks are written in the
// order the chunks were made and numbered over the output, so that the
// output is the same on any number of threads.

namespace rectool {

class MseedLanes {
  public:
    // One stream a lane; threads that pack, none: packed as they are made.
    MseedLanes(std::vector<MseedStream> streams, unsigned threads, Output& output);
    ~MseedLanes();
    MseedLanes(const MseedLanes&) = delete;
    MseedLanes& operator=(const MseedLanes&) = delete;

    // On one thread, each lane's samples in time order: sample i lies at
    // startMs + i * msPerSample. samples holds them in the machine's order,
    // 2 bytes each, wherever they lie.
    void add(std::size_t lane, rec2txt::UnixMs startMs, std::string_view samples);
    // Packs what is left of every lane and writes every record; false when
    // any chunk could not be packed (memory was lacking).
    [[nodiscard]] bool finish();
    // Stops without writing what is not written yet.
    void stop();

    [[nodiscard]] bool ok() const { return !failed_; }
    [[nodiscard]] std::size_t lanes() const { return lanes_.size(); }

    static constexpr std::size_t kChunkSamples = 32768;

    // The packers that lanes and threads start: no more than lanes, whose
    // chunks are packed one after another.
    [[nodiscard]] static unsigned packersFor(std::size_t lanes, unsigned threads);
    // The most memory the lanes hold: the chunks in flight with their
    // records, those kept for the next chunks, and each lane's packing room.
    [[nodiscard]] static std::size_t memoryBound(std::size_t lanes, unsigned threads,
                                                 std::int32_t recordLength);

  private:
    struct Run {
        rec2txt::UnixMs startMs;
        std::size_t count;
    };
    struct Chunk {
        std::vector<char> samples;  // 2 bytes each, as add() took them
        std::vector<Run> runs;
        MseedFlush flush = MseedFlush::wholeRecords;
        std::uint64_t sequence = 0;
    };
    struct Lane {
        MseedStream stream;
        Chunk gathering;             // the adding thread's
        std::size_t chunkBytes = 0;  // that the gathered samples are sent at
        // The packers', under the mutex.
        std::deque<Chunk> queued;
        bool scheduled = false;  // queued for a packer, or being packed
        // The one packer's that packs the lane: what its last chunk left,
        // and room for it and the next chunk.
        std::vector<std::int16_t> left;
        std::vector<Run> leftRuns;
        std::optional<rec2txt::UnixMs> leftTraceMs;  // what the trace implies for left's first
        std::vector<std::int16_t> joined;
        std::vector<Run> joinedRuns;
        std::vector<TimedSamples> timed;
        std::vector<std::int32_t> scratch;
    };
    struct Packed {
        bool failed = false;
        std::vector<std::uint8_t> records;
    };

    void send(std::size_t lane, MseedFlush flush);
    // Packs the chunk into records, which are empty when given.
    void pack(Lane& lane, const Chunk& chunk, Packed& packed) const;
    void packOn();
    // Writes the packed chunks that are next in order; with wait, the next
    // one at least, once it is packed.
    void writeNext(bool wait);

    std::vector<Lane> lanes_;
    Output& output_;
    MseedSequence sequence_;
    std::uint64_t sent_ = 0;     // chunks made
    std::uint64_t written_ = 0;  // chunks written
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable work_;    // a lane is ready, or the end
    std::condition_variable packed_;  // a chunk is packed
    std::deque<std::size_t> ready_;   // lanes with chunks for a packer
    std::map<std::uint64_t, Packed> done_;
    // Vectors that have served, kept for the next chunks: memory handed
    // between threads and given back to the system costs more than the
    // packing of some encodings.
    std::vector<std::vector<char>> spareSamples_;

    std::vector<std::vector<std::uint8_t>> spareRecords_;
    bool ending_ = false;
    std::vector<std::thread> packers_;
};

}  // namespace rectool
