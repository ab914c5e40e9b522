#pragma once

namespace toolkit {

// True when path names the very file that descriptor fd has open, whatever
// links or spellings lead there. A path that names nothing is no file.
[[nodiscard]] bool isSameFile(int fd, const char* path);
[[nodiscard]] bool isSameFile(int fdA, int fdB);

}  // namespace toolkit
