#pragma once

#include <string>
#include <vector>

#include "support/run_binary.h"

// Whether this build of rectool writes miniSEED (with libmseed).
#ifdef REC2TXT_HAVE_MSEED
inline constexpr bool kRectoolWritesMseed = true;
#else
inline constexpr bool kRectoolWritesMseed = false;
#endif

// Runs the built rectool with args in directory cwd.
RunResult runRectool(const std::vector<std::string>& args, const std::string& cwd);

// "$ rectool ARGS" (an empty argument or one with a blank in quotes), then
// what the run printed, standard output first, and its status.
std::string transcriptOf(const std::vector<std::string>& args, const RunResult& result);

// Compares text with the golden file tests/rectool/golden/NAME; with
// REC2TXT_UPDATE_GOLDEN=1 in the environment it rewrites the file instead.
void expectGolden(const std::string& name, const std::string& text);
