/*
 * Splits paths at their last slash and makes missing folders from the top down, with failures
 * returned as errno values.
 */
#include "rectool/output/folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace rectool {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int makeFolders(const std::string& folder) {
    struct stat status {};
    if (folder.empty() || ::stat(folder.c_str(), &status) == 0) {
        return !folder.empty() && !S_ISDIR(status.st_mode) ? ENOTDIR : 0;
    }
    const std::string parent = folderOf(folder);
    // The recursion ends at a folder that exists, or at "." or "/".
    if (parent != folder && parent != "." && parent != "/") {
        if (const int failed = makeFolders(parent); failed != 0) {
            return failed;
        }
    }
    // EEXIST passes: another process may have made the folder since the stat, and for "a/b/" the
    // call for the parent "a/b" has just made it.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

int makeFoldersFor(const std::string& path) {
    if (path == "-" || path.find('/') == std::string::npos) {
        return 0;
    }
    return makeFolders(folderOf(path));
}

}  // namespace rectool
