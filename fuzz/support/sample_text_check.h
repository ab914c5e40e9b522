#pragma once

#include <cstdint>
#include <vector>

// True when a sample text file holds a header line whose count equals the
// number of sample lines after it, and every one of those lines is a sample
// value from -32768 to 32767 ending in CR LF. The counting pass and the
// writing pass decide every block alike, so this holds for any recording.
bool countMatchesSampleLines(const std::vector<std::uint8_t>& file);
