#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open stdio file, closed when its owner lets go of it.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
