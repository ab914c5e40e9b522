#include "word_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace toolkit::detail {

namespace {

// The futex is the word's own 32 bits, which std::atomic<std::uint32_t>
// holds as they are.
static_assert(sizeof(WaitWord) == sizeof(std::uint32_t) && WaitWord::is_always_lock_free);

long futex(const WaitWord& word, int operation, std::uint32_t value) {
    return syscall(SYS_futex, &word, operation, value, nullptr, nullptr, 0);
}

}  // namespace

void sleepWhile(const WaitWord& word, std::uint32_t expected) {
    (void)futex(word, FUTEX_WAIT_PRIVATE, expected);
}

void wakeOne(WaitWord& word) {
    (void)futex(word, FUTEX_WAKE_PRIVATE, 1);
}

void wakeAll(WaitWord& word) {
    (void)futex(word, FUTEX_WAKE_PRIVATE, INT_MAX);
}

}  // namespace toolkit::detail
