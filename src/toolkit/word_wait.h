#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Waiting for another thread on a 32-bit word, without a lock: a short spin,
// for the hand-offs of a pipeline in full flow come within microseconds,
// then sleeping in the kernel until the word changes (a futex). A thread
// that changes a word wakes its sleepers only when it knows of one, so a
// hand-off to a thread that is awake costs no system call.

namespace toolkit::detail {

using WaitWord = std::atomic<std::uint32_t>;

// How long a thread spins before it sleeps, when it has a processor of its
// own: about what waking a sleeping thread takes on a virtual machine.
inline constexpr std::chrono::nanoseconds kSpinTime = std::chrono::microseconds(100);

// One step of a spin: tells the processor that this is a wait loop.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins for up to spin until done() holds. Returns whether it does.
template <typename Done>
[[nodiscard]] bool spinUntil(std::chrono::nanoseconds spin, Done done) {
    if (spin.count() <= 0) {
        return done();
    }
    const auto until = std::chrono::steady_clock::now() + spin;
    for (unsigned round = 0;; ++round) {
        if (done()) {
            return true;
        }
        relax();
        // The clock, every few rounds: reading it costs more than a round.
        if (round % 64 == 63 && std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
}

// Sleeps while word holds expected; may return early for no reason.
void sleepWhile(const WaitWord& word, std::uint32_t expected);

// Wakes one, or every, thread sleeping on word.
void wakeOne(WaitWord& word);
void wakeAll(WaitWord& word);

}  // namespace toolkit::detail
