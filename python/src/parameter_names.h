#pragma once

#include <string>

// rectool's messages as the module gives them: they name the options as
// rectool's command line does, and the module's caller gave them as the
// parameters of its calls.

namespace recpy {

// The message with each option named as the parameter it is ("--network"
// as "network", "--station-file" as "station_file").
[[nodiscard]] std::string inParameterNames(std::string text);

}  // namespace recpy
