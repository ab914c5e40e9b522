#pragma once

#include <cstddef>
#include <string>

#include "support/run_binary.h"

// The README's sessions that run other programs beside rectool (the
// field's converters), replayed as a terminal shows them.

// The lines of the README's block that begins with opening (its first
// line, the fence included), up to its closing fence.
[[nodiscard]] std::string readmeBlock(const std::string& opening);

// Runs each "$ COMMAND" of the block in dir under bash, with the built
// rectool and the directories of programs on PATH, and compares what it
// prints on standard output and standard error with the lines after it.
// Returns the number of commands.
std::size_t expectReadmeSession(const std::string& opening, const TempDir& dir,
                                const std::string& programs);
