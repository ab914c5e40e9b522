// make-hostile-recordings DIR: writes each hostile recording as DIR/NAME.rec,
// for the tests of the Python module.

#include <cstdio>
#include <string>

#include "support/hostile_recordings.h"
#include "support/recording_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make-hostile-recordings DIR\n", stderr);
        return 2;
    }
    for (const HostileRecording& recording : hostileRecordings()) {
        writeFile(std::string(argv[1]) + "/" + recording.name + ".rec", recording.bytes);
    }
    return 0;
}
