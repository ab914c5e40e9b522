/*
 * Walks a directory tree and reduces each entry to one string keyed by relative path, so that two
 * walks compare as plain maps.
 */
#include "support/dir_snapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>

DirSnapshot snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    DirSnapshot entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // The link test comes first because is_directory and is_regular_file follow links, so a
        // link to a file would be stored as its target's bytes.
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "<dir>";
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            entries[name] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        } else {
            entries[name] = "<other>";
        }
    }
    return entries;
}
