#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that write one block's pieces into several outputs at once, as
// the kernel takes writes into different files side by side: output k on
// thread k % threads, so that each output is written by one thread at a
// time and in order, and run() returns once every piece is written.

namespace rectool {

class ParallelWrites {
  public:
    // threads - 1 helpers; the calling thread is the first.
    explicit ParallelWrites(unsigned threads);
    ~ParallelWrites();
    ParallelWrites(const ParallelWrites&) = delete;
    ParallelWrites& operator=(const ParallelWrites&) = delete;

    // Calls write(k) for every k below count, and returns when all returned.
    void run(std::size_t count, const std::function<void(std::size_t)>& write);

  private:
    void help(unsigned id);
    void share(unsigned id) const;

    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    std::size_t round_ = 0;  // counts the calls of run()
    std::size_t count_ = 0;
    const std::function<void(std::size_t)>* write_ = nullptr;
    unsigned busy_ = 0;  // helpers still writing in this round
    bool ending_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace rectool
