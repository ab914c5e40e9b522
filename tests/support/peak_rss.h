#pragma once

#include <string>
#include <vector>

#include "support/run_binary.h"

struct MeasuredRun {
    RunResult run;
    long peakRssKb = 0;  // the converter's largest resident set, in KiB
};

// Runs the built rec2txt like runRec2txt, through the measure-peak-rss
// launcher, with extraEnv as runRec2txt takes it.
MeasuredRun runRec2txtMeasured(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<std::string>& extraEnv = {});

// Runs the program args[0] the same way, through the launcher.
MeasuredRun runProgramMeasured(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<std::string>& extraEnv = {});
