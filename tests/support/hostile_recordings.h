#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Small recordings crafted after the faults that attacks on rectool and the
// Python module found: a header whose flag array would take 128 MiB in
// front of a file of 37 KB, a finding in every block, blocks without
// samples first, dates that jump by decades, ticks past the end of a day,
// damage among false check ids. Each stays small, so that every tool can
// take all of them under the sanitizers.

struct HostileRecording {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

[[nodiscard]] std::vector<HostileRecording> hostileRecordings();

// Names a recording in the messages of a test that takes it as a parameter.
void PrintTo(const HostileRecording& recording, std::ostream* os);
