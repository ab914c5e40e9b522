#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "rec2txt/timeline.h"
#include "rectool/export/mseed/mseed_records.h"

// The pieces a day file's samples are packed in, and threads that pack
// them while the walk goes on.
//
// A piece ends at each seam that is not continuous and every
// kPackPieceSamples samples from a trace's start, so that the records of
// the same samples are the same whether they were packed as they came or
// after a merge, and on any number of threads.

namespace rectool {

// A run of a day file's samples read back, which may hold 32 bits:
// sample i lies at startMs + i * msPerSample.
struct TimedSamples32 {
    rec2txt::UnixMs startMs = 0;
    std::span<const std::int32_t> samples;
};

inline constexpr std::size_t kPackPieceSamples = std::size_t{1} << 20;

// Cuts runs in time order into pieces; Run is TimedSamples or TimedSamples32.
template <typename Run>
class PieceCutter {
  public:
    explicit PieceCutter(std::int32_t msPerSample) : ms_(msPerSample) {}

    // Adds a run that follows the ones before; done(std::vector<Run>&&)
    // takes each piece that is complete.
    template <typename Done>
    void add(Run run, Done&& done) {
        if (run.samples.empty()) {
            return;
        }
        const bool continues =
            started_ &&
            rec2txt::continuityBetween(last_, run.startMs, ms_).seam == rec2txt::Seam::continuous;
        if (!continues) {
            handOn(done);
        }
        started_ = true;
        last_ = run.startMs + static_cast<std::int64_t>(run.samples.size() - 1) * ms_;
        while (!run.samples.empty()) {
            if (inPiece_ == kPackPieceSamples) {
                handOn(done);
            }
            const std::size_t take = std::min(run.samples.size(), kPackPieceSamples - inPiece_);
            piece_.push_back({run.startMs, run.samples.first(take)});
            inPiece_ += take;
            run.startMs += static_cast<std::int64_t>(take) * ms_;
            run.samples = run.samples.subspan(take);
        }
    }
    template <typename Done>
    void finish(Done&& done) {
        handOn(done);
    }

  private:
    template <typename Done>
    void handOn(Done& done) {
        if (!piece_.empty()) {
            done(std::move(piece_));
        }
        piece_.clear();
        inPiece_ = 0;
    }

    std::int32_t ms_;
    bool started_ = false;
    rec2txt::UnixMs last_ = 0;  // the last sample's instant, once started
    std::vector<Run> piece_;
    std::size_t inPiece_ = 0;
};

// Threads that pack pieces of 16-bit samples, started with the first.
class PiecePacker {
  public:
    struct Job {
        const MseedStream* stream = nullptr;
        std::vector<TimedSamples> piece;  // whose samples stay where they are until done
        std::vector<std::uint8_t> records;
        bool failed = false;
        bool done = false;
    };

    explicit PiecePacker(unsigned threads) : threads_(std::max(threads, 1U)) {}
    PiecePacker(const PiecePacker&) = delete;
    PiecePacker& operator=(const PiecePacker&) = delete;
    ~PiecePacker();

    [[nodiscard]] std::shared_ptr<Job> submit(const MseedStream& stream,
                                              std::vector<TimedSamples> piece);
    // Waits until the job is packed.
    void wait(Job& job);

  private:
    void packOn();

    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Job>> queued_;
    bool ending_ = false;
    std::vector<std::thread> packers_;
};

}  // namespace rectool
