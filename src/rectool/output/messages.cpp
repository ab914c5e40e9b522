/*
 * Puts a failure into words; a systemError of 0 means there is no system reason to add.
 */
#include "rectool/output/messages.h"

#include <cstring>

namespace rectool {

std::string describeFailure(const rec2txt::Status& status) {
    std::string text = rec2txt::describe(status.error);
    if (status.systemError != 0) {
        text += ": ";
        text += std::strerror(status.systemError);
    }
    return text;
}

}  // namespace rectool
