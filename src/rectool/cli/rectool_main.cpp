#include "rectool/cli/rectool_main.h"

#include <cstdio>
#include <new>
#include <system_error>
#include <variant>

#include "rec2txt/error.h"
#include "rectool/cli/archive_command.h"
#include "rectool/cli/command_line.h"
#include "rectool/cli/export_command.h"
#include "rectool/cli/info_command.h"
#include "rectool/cli/stationxml_command.h"
#include "rectool/cli/view_command.h"
#include "toolkit/process_setup.h"

namespace rectool {

namespace {

struct Dispatch {
    int operator()(const InfoOptions& options) const { return runInfo(options); }
    int operator()(const ViewOptions& options) const { return runView(options); }
    int operator()(const ExportOptions& options) const { return runExport(options); }
    int operator()(const ArchiveOptions& options) const { return runArchiveCommand(options); }
    int operator()(const StationXmlOptions& options) const { return runStationXml(options); }
    int operator()(int status) const { return status; }
};

}  // namespace

int runCommandLine(int argc, char** argv, std::string_view name) {
    toolkit::openClosedStandardStreams();
    toolkit::ignoreWriteSignals();
    int status = 1;
    try {
        status = std::visit(Dispatch{}, parseCommandLine(argc, argv, name));
    } catch (const std::bad_alloc&) {
        // Whatever asked for it, a lack of memory is a failure with a message.
        std::fprintf(stderr, "rectool: %s\n", rec2txt::describe(rec2txt::Error::outOfMemory));
    } catch (const std::system_error& error) {
        // A thread the run could not do without.
        std::fprintf(stderr, "rectool: the system could not give the run a thread: %s\n",
                     error.code().message().c_str());
    }
    // A caller that goes on (the Python module) has what was written.
    std::fflush(stdout);
    return status;
}

}  // namespace rectool
