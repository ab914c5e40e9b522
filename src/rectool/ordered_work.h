#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// Work done on several threads and handed back in the order it was given:
// push() queues a task, and each result goes to the sink in push order, on
// the thread that pushes. At most `window` tasks are in flight (at least 1,
// at most twice the threads), so memory stays bounded; with one thread the
// tasks run where they are pushed.

namespace rectool {

// The CPUs this process may run on, at least 1.
[[nodiscard]] unsigned availableThreads();

template <typename Result>
class OrderedWork {
  public:
    using Sink = std::function<void(Result&&)>;

    OrderedWork(unsigned threads, std::size_t window, Sink sink)
        : sink_(std::move(sink)),
          window_(std::clamp<std::size_t>(window, 1, 2 * std::size_t{threads})) {
        for (unsigned i = 0; threads > 1 && i < threads; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    ~OrderedWork() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

    void push(std::function<Result()> task) {
        if (workers_.empty()) {
            sink_(task());
            return;
        }
        while (inFlight_.size() >= window_) {
            handOver();
        }
        std::packaged_task<Result()> packaged(std::move(task));
        inFlight_.push_back(packaged.get_future());
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(packaged));
        }
        ready_.notify_one();
    }

    // Waits for every task pushed and hands over its result.
    void drain() {
        while (!inFlight_.empty()) {
            handOver();
        }
    }

  private:
    void handOver() {
        Result result = inFlight_.front().get();
        inFlight_.pop_front();
        sink_(std::move(result));
    }

    void work() {
        for (;;) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) {
                    return;
                }
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    Sink sink_;
    std::size_t window_;
    std::deque<std::future<Result>> inFlight_;  // the pushing thread's own
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::packaged_task<Result()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace rectool
