#include "rectool/timeline/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace rectool {

rec2txt::Result<rec2txt::Recording> openInput(const std::string& path) {
    if (path != "-") {
        return rec2txt::Recording::open(path);
    }
    // A descriptor of its own, which the recording closes, on the same open file.
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        return rec2txt::failed(rec2txt::Error::cannotOpen, errno);
    }
    return rec2txt::Recording::adopt(fd);
}

}  // namespace rectool
