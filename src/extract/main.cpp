#include "extract/process_setup.h"
#include "extract/run.h"

int main(int argc, char** argv) {
    openClosedStandardStreams();
    ignoreWriteSignals();
    return runConverter(argc, argv);
}
