/*
 * Reads the options with getopt into a UserSelections, stopping at the first fault, and checks the
 * values together once the options run out. parseCommandLine resets both the selections and
 * getopt's global state, so that nothing is left over from an earlier call. validate relies on
 * optind as getopt leaves it, so it can run only after the last option.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "cli/number_scan.h"

namespace {

void takeChannel(const char* text, UserSelections& selections) {
    std::int32_t channel = 0;
    switch (scanInt32(text, channel)) {
        case ScanResult::ok:
            selections.channel = channel;
            break;
        case ScanResult::outOfRange:
            selections.channel = 0;  // no channel; the range check reports it
            break;
        case ScanResult::noNumber:
            break;  // an earlier -c, if any, stands
    }
}

bool takeTime(const char* text, TimeTick& field) {
    const std::optional<std::int64_t> time = convertTime(text);
    if (!time) {
        return false;
    }
    // Negative times wrap around: -1 becomes 4294967295.
    field = static_cast<TimeTick>(static_cast<std::uint64_t>(*time));  // low 32 bits
    return true;
}

void reportInvalidOption(int optionCharacter) {
    // getopt leaves a byte above 127 sign-extended; show the byte itself.
    const auto byte = static_cast<unsigned char>(optionCharacter);
    if (std::isprint(byte) != 0) {
        std::fprintf(stderr, "Invalid Option: '-%c'.\n", byte);
    } else {
        std::fprintf(stderr, "Invalid Option Character: '\\x%x'.\n", static_cast<unsigned>(byte));
    }
}

int validate(int argc, const UserSelections& selections) {
    if (selections.channel <= 0 || selections.channel > 8) {
        std::fputs("Channel number invalid or not specified\n", stderr);
        return 1;
    }
    // An end of 0 counts as not given and passes with any start; an end equal to the start is
    // refused.
    if (selections.endTime != 0 && selections.endTime <= selections.startTime) {
        std::fputs("End Time must be after Start Time\n", stderr);
        return 1;
    }
    // getopt has moved the operands behind the options, so they run from optind on. More than two
    // are accepted.
    const int operands = argc - optind;
    if (operands <= 0) {
        std::fputs("ERROR -- Missing Input Filename \n", stderr);
        return 1;
    }
    if (operands == 1) {
        std::fputs("ERROR -- Missing Output Filename\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace

int parseCommandLine(int argc, char** argv, UserSelections& selections) {
    selections = UserSelections{};
    // Silences getopt's own messages, leaving the one from reportInvalidOption.
    opterr = 0;
    optind = 0;  // a fresh scan, POSIXLY_CORRECT looked up again
    for (;;) {
        // Every option takes an argument. One without it also comes back as '?', so a lone "-c" is
        // reported as an invalid option.
        const int option = getopt(argc, argv, "c:e:s:h:");
        switch (option) {
            case 'c':
                takeChannel(optarg, selections);
                break;
            case 's':
                if (!takeTime(optarg, selections.startTime)) {
                    return 1;
                }
                break;
            case 'e':
                if (!takeTime(optarg, selections.endTime)) {
                    return 1;
                }
                break;
            case 'h':
                selections.heading = optarg;
                break;
            case '?':
                reportInvalidOption(optopt);
                return 1;
            case -1:
                return validate(argc, selections);
            default:
                std::fprintf(stderr, "In parseCommandLine Unhandled optret: %d\n", option);
                return 1;
        }
    }
}

void usage() {}
