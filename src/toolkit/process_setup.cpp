#include "toolkit/process_setup.h"

#include <fcntl.h>
#include <paths.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace toolkit {

void openClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open takes the lowest free number, which is fd itself.
        const int opened = open(_PATH_DEVNULL, O_RDWR);
        if (opened != fd && opened >= 0) {
            close(opened);
        }
    }
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace toolkit
