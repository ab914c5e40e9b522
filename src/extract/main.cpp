/*
 * Readies the standard streams and signals, then runs the conversion.
 */
#include "extract/run.h"
#include "toolkit/process_setup.h"

int main(int argc, char** argv) {
    toolkit::openClosedStandardStreams();
    toolkit::ignoreWriteSignals();
    return runConverter(argc, argv);
}
