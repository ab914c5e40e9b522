// rectool: looks into recordings and exports them.

#include "rectool/cli/rectool_main.h"

int main(int argc, char** argv) {
    return rectool::runCommandLine(argc, argv);
}
