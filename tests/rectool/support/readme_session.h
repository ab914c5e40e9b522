#pragma once

#include <cstddef>
#include <string>

#include "support/run_binary.h"

// The README's blocks, and its sessions that run the field's converters
// beside rectool, replayed as a terminal shows them.

// The lines of the README's block that begins with opening (its first
// line, the fence included), up to its closing fence.
[[nodiscard]] std::string readmeBlock(const std::string& opening);

// Runs a session of the README that uses the field's converters too: the
// ```text block that begins with `opening` (its first command line), each
// "$ COMMAND" run by bash in dir with rectool and mseed2sac on PATH, its
// standard error and output compared with the lines shown after it.
// Expects `commands` commands, each ending with status 0.
void expectReadmeSession(const std::string& opening, const TempDir& dir, std::size_t commands);
