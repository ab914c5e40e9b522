// rectool/export/txt: the converter's sample text files. Uses export, timeline, output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rec2txt/converter/tick_window.h"
#include "rec2txt/recording.h"

// The converter's sample text file for several channels at once: for each
// channel K the very file that `rec2txt -c K -s START -e END -h HEADING`
// writes, decided on block ticks by the converter's window rules, ending
// where its passes end, and not created when its writing pass would not
// create it.

namespace rectool {

struct TxtExport {
    std::string recording;               // its name, as the command line gives it, for messages
    std::vector<std::int32_t> channels;  // counted from 1
    std::vector<std::string> paths;      // one per channel
    rec2txt::TickWindow window;
    std::string heading;
    unsigned threads = 1;  // that decode and format blocks; 0: one per CPU
};

// The counting pass over the info blocks of a recording that can be read
// twice: the samples of each channel that the writing pass will write,
// which the files' header line gives. Nothing, after a message on standard
// error, when the recording cannot be read or a file would count more.
[[nodiscard]] std::optional<std::uint32_t> countTxtSamples(const rec2txt::Recording& recording,
                                                           const TxtExport& job);

// The writing pass: writes the files of count samples each and reports
// gaps, damage and failures on standard error. Returns the exit status: 0,
// 2 after damage, 1 on a failure.
[[nodiscard]] int writeTxtExport(const rec2txt::Recording& recording, const TxtExport& job,
                                 std::uint32_t count);

}  // namespace rectool
