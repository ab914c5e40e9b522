/*
 * Tells whether an option was given, by exact match of names.
 */
#include "rectool/export/options.h"

#include <algorithm>

namespace rectool {

bool ExportOptions::wasGiven(const std::string& name) const {
    return std::find(given.begin(), given.end(), name) != given.end();
}

}  // namespace rectool
