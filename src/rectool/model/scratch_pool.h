#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Scratch lent to one worker at a time and kept for the next, so that the
// work on a block allocates nothing once every worker has had its own.

namespace rectool {

template <typename Scratch>
class ScratchPool {
  public:
    // Holds a scratch while it lives, then hands it back.
    class Lease {
      public:
        Lease(const ScratchPool& pool, std::unique_ptr<Scratch> scratch)
            : pool_(&pool), scratch_(std::move(scratch)) {}
        ~Lease() {
            if (scratch_) {
                pool_->give(std::move(scratch_));
            }
        }
        Lease(Lease&& other) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

        Scratch& operator*() const { return *scratch_; }
        Scratch* operator->() const { return scratch_.get(); }

      private:
        const ScratchPool* pool_;
        std::unique_ptr<Scratch> scratch_;
    };

    // A scratch of the pool's, or a new one made by make().
    template <typename Make>
    [[nodiscard]] Lease take(Make make) const {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<Scratch> scratch = std::move(free_.back());
                free_.pop_back();
                return Lease(*this, std::move(scratch));
            }
        }
        return Lease(*this, make());
    }

  private:
    void give(std::unique_ptr<Scratch> scratch) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(scratch));
    }

    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<Scratch>> free_;
};

}  // namespace rectool
