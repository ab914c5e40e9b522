/*
 * Rewrites command-line wording in a message into the module's parameter names, by running a fixed
 * table of replacements over the text in order; text that matches no entry comes back unchanged.
 */
#include "parameter_names.h"

#include <string_view>
#include <utility>

namespace recpy {

std::string inParameterNames(std::string text) {
    // Longer names first, where one begins with another.
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"--channel-codes", "channel_codes"},
        {"--channels", "channels"},
        {"--network", "network"},
        {"--station-file", "station_file"},
        {"--station", "station"},
        {"--location", "location"},
        {"--record-length", "record_length"},
        {"--output-pattern", "the path"},
        {"--format mseed", "format \"mseed\""},
        {"give -o FILE, or a pipe", "give a path, or a pipe"},
    };
    for (const auto& [option, parameter] : kNames) {
        // Searching resumes behind the inserted text, so a replacement is not matched again by its
        // own entry. Were "--station" tried first, "--station-file" would end as "station-file".
        for (std::size_t at = text.find(option); at != std::string::npos;
             at = text.find(option, at + parameter.size())) {
            text.replace(at, option.size(), parameter);
        }
    }
    return text;
}

}  // namespace recpy
