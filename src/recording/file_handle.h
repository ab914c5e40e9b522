#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stdio file, closed when its owner lets go of it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// True when path names the very file that descriptor fd has open, whatever
// links or spellings lead there. A path that names nothing is no file.
bool isSameFile(int fd, const char* path);
bool isSameFile(int fdA, int fdB);
