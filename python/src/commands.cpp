#include "commands.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "rectool/cli/rectool_main.h"

namespace py = pybind11;

namespace recpy {

void addCommands(py::module_& module) {
    module.def(
        "run_command",
        [](std::vector<std::string> args, const std::string& name) {
            std::vector<char*> argv;
            for (std::string& arg : args) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            // The command reads and writes the standard streams itself, for
            // as long as it takes; other Python threads go on meanwhile.
            const py::gil_scoped_release unlocked;
            return rectool::runCommandLine(static_cast<int>(args.size()), argv.data(), name);
        },
        py::arg("args"), py::arg("name") = "rectool");
}

}  // namespace recpy
