// rectool/cli: the command line and the subcommands. Uses every part.
#pragma once

// The whole of rectool's command line, as the program runs it: the process
// set up for writing (closed standard streams opened on /dev/null, no
// signal on a closed pipe or a file too large), the command parsed and run,
// and a lack of memory reported. Returns the exit status. The Python
// module's `python3 -m rectool info` and `export` run it too, so that they
// take the same options and give the same bytes and statuses, but that a
// refused command line points to the help under `name`, as it was typed.

#include <string_view>

namespace rectool {

[[nodiscard]] int runCommandLine(int argc, char** argv, std::string_view name = "rectool");

}  // namespace rectool
