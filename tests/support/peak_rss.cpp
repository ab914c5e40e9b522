/*
 * Runs a program behind the REC2TXT_PEAK_RSS launcher and reads the peak figure back from a file
 * in cwd.
 */
#include "support/peak_rss.h"

#include <cstdio>
#include <fstream>

MeasuredRun runProgramMeasured(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<std::string>& extraEnv) {
    const std::string figure = cwd + "/peak-rss.txt";
    std::vector<std::string> argv{REC2TXT_PEAK_RSS, figure};
    argv.insert(argv.end(), args.begin(), args.end());
    MeasuredRun measured;
    measured.run = runProgram(argv, cwd, extraEnv);
    // If the launcher left no file, the read fails and peakRssKb keeps its 0.
    std::ifstream(figure) >> measured.peakRssKb;
    // Removed so that a later run in the same cwd cannot read this figure.
    std::remove(figure.c_str());
    return measured;
}

MeasuredRun runRec2txtMeasured(const std::vector<std::string>& args, const std::string& cwd,
                               const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argv{rec2txtBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgramMeasured(argv, cwd, extraEnv);
}
