// rectool: looks into recordings and exports them.

#include <cstdio>
#include <new>
#include <variant>

#include "rec2txt/error.h"
#include "rectool/command_line.h"
#include "rectool/export_command.h"
#include "rectool/info_command.h"
#include "rectool/view_command.h"
#include "toolkit/process_setup.h"

namespace {

struct Dispatch {
    int operator()(const rectool::InfoOptions& options) const { return rectool::runInfo(options); }
    int operator()(const rectool::ViewOptions& options) const { return rectool::runView(options); }
    int operator()(const rectool::ExportOptions& options) const {
        return rectool::runExport(options);
    }
    int operator()(int status) const { return status; }
};

}  // namespace

int main(int argc, char** argv) {
    toolkit::openClosedStandardStreams();
    toolkit::ignoreWriteSignals();
    try {
        return std::visit(Dispatch{}, rectool::parseCommandLine(argc, argv));
    } catch (const std::bad_alloc&) {
        // Whatever asked for it, a lack of memory is a failure with a message.
        std::fprintf(stderr, "rectool: %s\n", rec2txt::describe(rec2txt::Error::outOfMemory));
        return 1;
    }
}
