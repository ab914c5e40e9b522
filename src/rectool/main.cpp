// rectool: looks into recordings and exports them.

#include "rectool/rectool_main.h"

int main(int argc, char** argv) {
    return rectool::runCommandLine(argc, argv);
}
