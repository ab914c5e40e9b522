#pragma once

#include <string>

// The folders of outputs, made as their names ask.

namespace rectool {

// The folder of a path ("." for none), and its name.
[[nodiscard]] std::string folderOf(const std::string& path);
[[nodiscard]] std::string nameOf(const std::string& path);

// Makes the folder and those above it, as needed; 0 or the errno of the failure.
[[nodiscard]] int makeFolders(const std::string& folder);

// The same for the folder of a file's path ("-", standard output, has none).
[[nodiscard]] int makeFoldersFor(const std::string& path);

}  // namespace rectool
