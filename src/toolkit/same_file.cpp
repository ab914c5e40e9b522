/*
 * Decides whether two descriptors, or a descriptor and a path, lead to one file by comparing
 * device and inode together; a failed fstat or stat gives false.
 */
#include "toolkit/same_file.h"

#include <sys/stat.h>

namespace toolkit {

namespace {

bool sameIdentity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool isSameFile(int fd, const char* path) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(path, &named) == 0 && sameIdentity(open, named);
}

bool isSameFile(int fdA, int fdB) {
    struct stat a {};
    struct stat b {};
    return fstat(fdA, &a) == 0 && fstat(fdB, &b) == 0 && sameIdentity(a, b);
}

}  // namespace toolkit
