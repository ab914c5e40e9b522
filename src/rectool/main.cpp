// rectool: looks into recordings and exports them.

#include <csignal>
#include <variant>

#include "rectool/command_line.h"
#include "rectool/export_command.h"
#include "rectool/info_command.h"
#include "rectool/view_command.h"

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
    // A closed output pipe is a failed write with its own status, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    return std::visit(Dispatch{}, rectool::parseCommandLine(argc, argv));
}
