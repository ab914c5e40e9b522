// The command line through the real binary: what it refuses, on which stream,
// and how it reads what it accepts.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/recording_writer.h"
#include "support/run_binary.h"

namespace {

// Joins the arguments with spaces to label a case in test output.
std::string joinArgs(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& arg : args) {
        if (!joined.empty()) {
            joined.push_back(' ');
        }
        // At most 20 characters of each argument are kept, so the case with a time text of 1000
        // digits still prints as a short label.
        joined.append(arg, 0, 20);
    }
    return joined;
}

// One command line that must fail, with the exact text expected on each stream.
struct RefusedCase {
    std::vector<std::string> args;
    std::string out;  // what convertTime says of a refused time text
    std::string err;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter
// when a case fails.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << joinArgs(c.args);
}

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, WritesOneMessageAndExitsWithOne) {
    // The run starts in an empty directory, so the input files named in the cases do not exist.
    // The expected message must therefore come from checking the command line, before a missing
    // input is reported.
    TempDir dir;
    const RunResult result = runRec2txt(GetParam().args, dir.path());
    // Both streams are compared whole, so a second message or one on the wrong stream fails the
    // case.
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing may be created";
}

const std::string kChannel = "Channel number invalid or not specified\n";
const std::string kEndBeforeStart = "End Time must be after Start Time\n";
// The space before the newline is part of the expected text; the message for a missing output has
// none.
const std::string kNoInput = "ERROR -- Missing Input Filename \n";
const std::string kNoOutput = "ERROR -- Missing Output Filename\n";

// For option characters that print; the cases spell out the hexadecimal form for control
// characters and bytes from 0x80 up.
std::string invalidOption(char c) {
    return std::string("Invalid Option: '-") + c + "'.\n";
}

// The cases also fix the order of the checks. With no arguments at all the channel is reported,
// not the missing input. "-c 0 -x" reports the option, so the channel is judged only after the
// options are scanned, while a bad time text ends the scan at once. An option that lacks its
// argument, such as a final "-s", is reported as an invalid option. 4294967297 is 2^32 + 1, whose
// low 32 bits would pass as channel 1.
INSTANTIATE_TEST_SUITE_P(
    Args, RefusedCommandLine,
    testing::Values(
        RefusedCase{{}, "", kChannel}, RefusedCase{{"-c", "1"}, "", kNoInput},
        RefusedCase{{"-c", "1", "in.dat"}, "", kNoOutput},
        RefusedCase{{"-c", "0", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", "9", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", "-1", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", "x", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", " ", "a", "b"}, "", kChannel},
        // a number that does not fit 32 bits is no channel, not its low bits
        RefusedCase{{"-c", "4294967297", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", "2", "-c", "99999999999", "a", "b"}, "", kChannel},
        RefusedCase{{"-c", "1", "-s", "10:00:00", "-e", "10:00:00", "a", "b"}, "", kEndBeforeStart},
        RefusedCase{{"-c", "1", "-s", "10:00:00", "-e", "9:00", "a", "b"}, "", kEndBeforeStart},
        // only the time text's own message, and the options after it are not looked at
        RefusedCase{{"-c", "1", "-s", "abc", "-x", "a", "b"},
                    "Invalid Time String -- Could not get seconds\n",
                    ""},
        RefusedCase{{"-e", "1:2:3:4", "-c", "1"}, "Invalid Time String\n", ""},
        RefusedCase{
            {"-c", "1", "-s", std::string(1000, '5'), "a", "b"}, "Invalid Time String\n", ""},
        RefusedCase{{"-x"}, "", invalidOption('x')}, RefusedCase{{"-?"}, "", invalidOption('?')},
        RefusedCase{{"-:"}, "", invalidOption(':')},
        RefusedCase{{"-c", "1", "a", "b", "-s"}, "", invalidOption('s')},
        RefusedCase{{"-c"}, "", invalidOption('c')}, RefusedCase{{"-h"}, "", invalidOption('h')},
        RefusedCase{{"-c", "1", "-e"}, "", invalidOption('e')},
        RefusedCase{{"-\x01"}, "", "Invalid Option Character: '\\x1'.\n"},
        RefusedCase{{"-\t"}, "", "Invalid Option Character: '\\x9'.\n"},
        RefusedCase{{"-\xff"}, "", "Invalid Option Character: '\\xff'.\n"},
        RefusedCase{{"-\x80", "-x"}, "", "Invalid Option Character: '\\x80'.\n"},
        // the first fault in order is the one reported
        RefusedCase{{"-c", "0", "-x"}, "", invalidOption('x')}));

// The same arguments are accepted as channel 2 in the other suite. With POSIXLY_CORRECT set, the
// scan stops at in.dat, "-c" and "2" become plain operands, and no channel is left.
TEST(RefusedCommandLine, ScansNoOptionAfterTheFirstOperandWhenPosixlyCorrect) {
    TempDir dir;
    const RunResult result =
        runRec2txt({"in.dat", "-c", "2", "out.txt"}, dir.path(), {"POSIXLY_CORRECT=1"});
    EXPECT_EQ(result.err, kChannel);
    EXPECT_EQ(result.status, 1);
}

// Accepted command lines: the recording is read from the first operand and
// the sample text file written at the last.
struct AcceptedCase {
    std::vector<std::string> args;
    std::string recording;
    std::string output;
    // Whole lines, each with its newline, in the order the report prints them.
    std::string selections;  // the user-selections report
};

void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << joinArgs(c.args);
}

class AcceptedCommandLine : public testing::TestWithParam<AcceptedCase> {};

// The program runs inside the temporary directory, so the bare file names in the arguments resolve
// there.
TEST_P(AcceptedCommandLine, ReadsTheFirstOperandAndWritesTheLast) {
    TempDir dir;
    HeaderFields header;
    // Eight channels, so that each channel the cases choose exists in the recording.
    header.numChannels = 8;
    header.samplesPerSecond = 800;
    RecordingWriter writer(header);
    // As milliseconds, 36000000 is 10:00:00, inside the window from 9:59:59.5 to 10:00:01 that the
    // last case selects.
    writer.block(36000000, {1, 2, 3, 4, 5, 6, 7, 8});
    // Only the expected input is created. If the program opened another operand, such as "two" in
    // "one two three", it would find no file.
    writer.save(dir.file(GetParam().recording));

    const RunResult result = runRec2txt(GetParam().args, dir.path());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(
        result.out.find("Header information from input file:   " + GetParam().recording + "\n"),
        std::string::npos)
        << result.out;
    // The extra newline asks for an empty line right after the selections, so an unexpected line,
    // such as an end time that should count as not given, fails the match.
    EXPECT_NE(result.out.find("User Selections\n" + GetParam().selections + "\n"),
              std::string::npos)
        << result.out;
    // Checks only that the file is there, not what it holds.
    EXPECT_TRUE(std::filesystem::exists(dir.file(GetParam().output)));
}

// A channel argument is read as far as its digits go: "3x" is 3. The last "-c" wins, but one
// without a number, like "x", leaves the earlier channel in place, whereas the refused cases show
// that a number too large does not. "--" ends the options unless it is the argument of "-h", where
// it becomes the heading. An empty heading prints no line. For "-0.001", the low 32 bits of -1 are
// 4294967295 ms, which is 1193 hours, 2 minutes and 47.295 seconds.
INSTANTIATE_TEST_SUITE_P(
    Args, AcceptedCommandLine,
    testing::Values(
        AcceptedCase{{"in.dat", "-c", "2", "out.txt"}, "in.dat", "out.txt", "   Channel: 2\n"},
        AcceptedCase{{"-c", "2", "one", "two", "three"}, "one", "three", "   Channel: 2\n"},
        AcceptedCase{{"-c3x", "in", "out"}, "in", "out", "   Channel: 3\n"},
        AcceptedCase{{"-c", "+5", "in", "out"}, "in", "out", "   Channel: 5\n"},
        AcceptedCase{{"-c", " 4", "in", "out"}, "in", "out", "   Channel: 4\n"},
        AcceptedCase{{"-c", "2", "-c", "5", "in", "out"}, "in", "out", "   Channel: 5\n"},
        AcceptedCase{{"-c", "3", "-c", "x", "in", "out"}, "in", "out", "   Channel: 3\n"},
        AcceptedCase{{"-c3s", "in", "out"}, "in", "out", "   Channel: 3\n"},
        AcceptedCase{{"-c", "1", "in", "--", "-x", "out"}, "in", "out", "   Channel: 1\n"},
        AcceptedCase{{"-c", "1", "--", "-in", "-out"}, "-in", "-out", "   Channel: 1\n"},
        AcceptedCase{{"-c", "1", "-", "out"}, "-", "out", "   Channel: 1\n"},
        AcceptedCase{{"-c", "1", "-h", "--", "in", "out"},
                     "in",
                     "out",
                     "   Channel: 1\n   File Heading: \"--\"\n"},
        AcceptedCase{{"-c", "1", "-h", "", "in", "out"}, "in", "out", "   Channel: 1\n"},
        AcceptedCase{{"-c", "1", "-e", "11:00:00", "in", "out"},
                     "in",
                     "out",
                     "   Channel: 1\n   End Time:   11:00:00.000\n"},
        // midnight is the same as no time
        AcceptedCase{{"-c", "1", "-s", "5", "-e", "0:00:00", "in", "out"},
                     "in",
                     "out",
                     "   Channel: 1\n   Start Time: 0:00:05.000\n"},
        // -1 ms is a time like any other: its low 32 bits are kept
        AcceptedCase{{"-c", "1", "-e", "-0.001", "in", "out"},
                     "in",
                     "out",
                     "   Channel: 1\n   End Time:   1193:02:47.295\n"},
        AcceptedCase{{"-c", "1", "-s", "9:59:59.5", "-e", "10:00:01", "-h", "a b", "in", "out"},
                     "in",
                     "out",
                     "   Channel: 1\n   Start Time: 9:59:59.500\n   End Time:   10:00:01.000\n"
                     "   File Heading: \"a b\"\n"}));

}  // namespace
