// The README's session from a recorder's directory to an archive, read
// back by the field's mseed2sac, on the demo recording.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "rectool/support/readme_session.h"
#include "support/run_binary.h"

namespace {

TEST(ArchiveReadme, ShowsWhatTheSessionPrints) {
    if (std::string(RECTOOL_MSEED2SAC).empty()) {
        GTEST_SKIP() << "mseed2sac not found (Debian package mseed2sac)";
    }
    TempDir dir;
    std::filesystem::create_directory(dir.file("recorder"));
    ASSERT_EQ(runProgram({REC2TXT_DEMO_GENERATOR, "recorder/demo.rec"}, dir.path()).status, 0);
    expectReadmeSession("$ ls recorder", dir, 4);
}

}  // namespace
