#include "extract/run.h"

int main(int argc, char** argv) {
    return runConverter(argc, argv);
}
