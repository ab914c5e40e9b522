#pragma once

#include <cstddef>
#include <string>

#include "support/run_binary.h"

// Runs a session of the README that uses the field's converters too: the
// ```text block that begins with `opening` (its first command line), each
// "$ COMMAND" run by bash in dir with rectool and mseed2sac on PATH, its
// standard error and output compared with the lines shown after it.
// Expects `commands` commands, each ending with status 0.
void expectReadmeSession(const std::string& opening, const TempDir& dir, std::size_t commands);
