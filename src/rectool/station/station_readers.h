#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rectool/station/station_file.h"

// The two readers of station files, each in a file of its own and built
// when its library is there (toml++, pugixml); without it the form is
// refused with a message that names the library.

namespace rectool {

[[nodiscard]] std::optional<StationFile> readTomlStation(const std::string& path,
                                                         std::string_view text, std::string& why);

[[nodiscard]] std::optional<StationFile> readStationXml(const std::string& path,
                                                        std::string_view text, std::string& why);

}  // namespace rectool
