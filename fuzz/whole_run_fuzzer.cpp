// The whole run on an arbitrary recording with a command line taken from the
// input, in a private directory: whatever the bytes, the run ends with 0 or
// 1, leaves the recording as it was, creates nothing but the sample text
// file, and that file holds as many sample lines as its header line says.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/run.h"
#include "support/quiet_console.h"
#include "support/require.h"
#include "support/run_input.h"
#include "support/sample_text_check.h"
#include "support/scratch_dir.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchDir dir;
    const RunInput input = splitRunInput(data, size);
    dir.write("in.rec", input.recording);

    std::vector<std::string> args{"rec2txt"};
    args.insert(args.end(), input.args.begin(), input.args.end());
    args.insert(args.end(), {"in.rec", "out.txt"});
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // One thread for half the inputs and a few for the others, so that both
    // ways of writing meet every input the fuzzer finds, and runs stay quick.
    setenv("REC2TXT_THREADS", size % 2 == 0 ? "1" : "3", 1);
    int status = -1;
    {
        const InScratchDir inside(dir);
        status = runConverter(static_cast<int>(args.size()), argv.data());
    }

    require(status == 0 || status == 1, "the exit status is 0 or 1");
    require(dir.read("in.rec") == input.recording, "the recording is unchanged");
    const std::vector<std::string> names = dir.names();
    const bool wroteOutput = names == std::vector<std::string>{"in.rec", "out.txt"};
    require(wroteOutput || names == std::vector<std::string>{"in.rec"},
            "nothing but the sample text file is created");
    if (wroteOutput && status == 0) {
        require(countMatchesSampleLines(dir.read("out.txt")),
                "the header line counts the sample lines");
    }
    dir.remove("out.txt");
    return 0;
}
