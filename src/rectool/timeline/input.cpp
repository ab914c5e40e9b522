/*
 * Opens a command's input, by path or from standard input, and words the reason when it cannot be
 * used: another known format if foreignFormat finds one, else the failure itself.
 */
#include "rectool/timeline/input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "rectool/output/messages.h"
#include "toolkit/foreign_format.h"

namespace rectool {

rec2txt::Result<rec2txt::Recording> openInput(const std::string& path) {
    if (path != "-") {
        return rec2txt::Recording::open(path);
    }
    // A descriptor of its own, which the recording closes, on the same open file.
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    // The copy is numbered 3 or higher, so it cannot land on a standard stream that happens to be
    // closed.
    if (fd < 0) {
        return rec2txt::failed(rec2txt::Error::cannotOpen, errno);
    }
    return rec2txt::Recording::adopt(fd);
}

std::optional<std::string> foreignFormat(const std::string& path,
                                         const rec2txt::Result<rec2txt::Recording>& opened,
                                         const rec2txt::Status& failure) {
    // Other failures, such as a path that cannot be opened, say nothing about the format.
    if (!toolkit::isHeaderFailure(failure.error)) {
        return std::nullopt;
    }
    // Without an opened recording there are no header bytes to ask for, so the path is used.
    return opened ? toolkit::foreignFormatOf(opened->headerBytes())
                  : toolkit::foreignFormatOfFile(path);
}

std::string whyUnusable(const std::string& path, const rec2txt::Result<rec2txt::Recording>& opened,
                        const rec2txt::Status& failure) {
    const std::optional<std::string> format = foreignFormat(path, opened, failure);
    return format ? toolkit::notARecording(*format) : describeFailure(failure);
}

}  // namespace rectool
