// rectool's view and export --salvage, in-process, on an arbitrary
// recording in a private directory: whatever the bytes, each command ends
// with 0, 1 or 2, view with the status of info, the recording is left as it
// was, and nothing is created but the page and the export's outputs.
//
// The input is one byte that chooses the export's format (csv, tsv, SAC or
// miniSEED), time column, splitting, window and threads, then a recording as the whole-run harness
// takes it (an argument list, ignored here, then the header's fields and what follows the header).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rectool/cli/command_line.h"
#include "rectool/cli/export_command.h"
#include "rectool/cli/info_command.h"
#include "rectool/cli/view_command.h"
#include "support/quiet_console.h"
#include "support/require.h"
#include "support/run_input.h"
#include "support/scratch_dir.h"

namespace {

rectool::ExportOptions exportOptions(std::uint8_t choice) {
    rectool::ExportOptions options;
    options.files = {"in.rec"};
    options.salvage = true;
    options.progress = false;
    options.threads = (choice & 0xF0U) == 0xE0U ? 3 : 1;
    switch (choice % 6) {
        case 0:
            options.output = "out.csv";
            break;
        case 1:
            options.format = rectool::ExportFormat::tsv;
            options.time = rectool::TimeColumn::seconds;
            options.output = "out.tsv";
            break;
        case 2:
            options.gaps = rectool::GapMode::split;
            options.outputPattern = "part{segment}.csv";
            break;
        case 3:
            options.time = rectool::TimeColumn::none;
            options.channels = "2,1";
            options.output = "out.csv";
            break;
        case 4:
            options.format = rectool::ExportFormat::sac;
            options.outputPattern = "part{channel}-{segment}.sac";
            break;
        default:
#ifdef REC2TXT_HAVE_MSEED
            options.format = rectool::ExportFormat::mseed;
            options.encoding = (choice & 0x08U) != 0 ? rectool::RecordEncoding::steim1
                                                     : rectool::RecordEncoding::steim2;
            options.output = "out.mseed";
#else
            options.output = "out.csv";
#endif
            break;
    }
    if ((choice & 0x20U) != 0) {
        options.start = "10:00:00.5";
    }
    return options;
}

bool isOutputOfTheRun(const std::string& name) {
    const bool part = name.rfind("part", 0) == 0 && name.size() > 8 &&
                      (name.compare(name.size() - 4, 4, ".csv") == 0 ||
                       name.compare(name.size() - 4, 4, ".sac") == 0);
    return part || name == "in.rec" || name == "page.html" || name == "out.csv" ||
           name == "out.tsv" || name == "out.mseed";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir;
    if (size == 0) {
        return 0;
    }
    const RunInput input = splitRunInput(data + 1, size - 1);
    dir.write("in.rec", input.recording);
    int viewStatus = -1;
    int infoStatus = -1;
    int exportStatus = -1;
    {
        const InScratchDir inside(dir);
        // Threads of their own for a sixteenth of the inputs: starting them
        // for every input would slow the fuzzer tenfold.
        const unsigned threads = (data[0] & 0xF0U) == 0xF0U ? 3 : 1;
        rectool::ViewOptions view;
        view.files = {"in.rec"};
        view.output = "page.html";
        view.progress = false;
        view.threads = threads;
        viewStatus = rectool::runView(view);
        rectool::InfoOptions info;
        info.files = {"in.rec"};
        info.json = true;
        info.threads = 1;
        infoStatus = rectool::runInfo(info);
        exportStatus = rectool::runExport(exportOptions(data[0]));
    }
    require(viewStatus == 0 || viewStatus == 1 || viewStatus == 2, "view ends with 0, 1 or 2");
    require(viewStatus == infoStatus, "view ends with the status of info");
    require(exportStatus == 0 || exportStatus == 1 || exportStatus == 2,
            "export ends with 0, 1 or 2");
    require(dir.read("in.rec") == input.recording, "the recording is unchanged");
    bool page = false;
    for (const std::string& name : dir.names()) {
        require(isOutputOfTheRun(name), "nothing but the page and the outputs is created");
        page = page || name == "page.html";
        if (name != "in.rec") {
            dir.remove(name);
        }
    }
    require(page == (viewStatus != 1), "a page is written with status 0 or 2, and only then");
    return 0;
}
