// rectool's command line as a user meets it: each command's --help, every
// refused choice with a message that names the valid values, a mistyped
// option or command with the one it was likely meant to be, and an empty
// value after "=" taken as an empty value. The transcripts are golden files
// (tests/rectool/golden/command-line/).

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/support/recordings.h"
#include "rectool/support/rectool_run.h"
#include "support/text_file.h"

namespace {

// Runs rectool with fixed argument lists, each test in its own temporary directory, and checks the
// exit status, the output and the files left behind. Most tests join their runs into one
// transcript for a golden file, which holds the wording, while the loops check what the rows have
// in common. The lists are shared: choiceOptions() reads the choices out of the help of the
// commands listed here, and the test after it looks in kRefusedChoices for the rows that each
// option found needs. A new choice in a command's help therefore also needs rows there and a
// default in that test.
const std::vector<std::vector<std::string>> kHelps = {
    {"--help"},           {"info", "--help"},    {"view", "--help"},
    {"export", "--help"}, {"archive", "--help"}, {"stationxml", "--help"}};

TEST(CommandLine, HelpOfEachCommand) {
    TempDir dir;
    std::string transcript;
    for (const std::vector<std::string>& args : kHelps) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Runs are appended in the order of kHelps, so reordering that list changes the golden
        // file as well.
        transcript += transcriptOf(args, result);
    }
    expectGolden("command-line/help.txt", transcript);
}

// Refused choices, with a value of none of the names and with an empty one.
const std::vector<std::vector<std::string>> kRefusedChoices = {
    {"export", "--format", "xlsx", "a.rec"},
    {"export", "--format=", "a.rec"},
    {"export", "--time", "unix", "a.rec"},
    {"export", "--time=", "-o", "x.csv", "a.rec"},
    {"export", "--gaps", "skip", "a.rec"},
    {"export", "--gaps=", "a.rec"},
    {"export", "--encoding", "steim3", "a.rec"},
    {"export", "--encoding=", "a.rec"},
    {"archive", "--encoding", "steim3", "A", "a.rec"},
    {"archive", "--encoding=", "A", "a.rec"},
    {"view", "--scale", "linear", "-o", "x.html", "a.rec"},
    {"view", "--scale=", "-o", "x.html", "a.rec"},
    {"view", "--line-minutes", "20", "-o", "x.html", "a.rec"},
    {"view", "--line-minutes=", "-o", "x.html", "a.rec"},
};

TEST(CommandLine, RefusedChoicesNameTheValidValues) {
    TempDir dir;
    // The recording named in the rows exists, so a missing input cannot be what gives status 1.
    Series().block(20).save(dir.file("a.rec"));
    std::string transcript;
    for (const std::vector<std::string>& args : kRefusedChoices) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << testing::PrintToString(args);
        // The hint names the command in args[0], so each row of kRefusedChoices has to begin with
        // its command.
        EXPECT_TRUE(
            result.err.ends_with("\nRun 'rectool " + args[0] + " --help' for the options.\n"))
            << result.err;
        // An empty value has no first character to quote; a message that printed one anyway could
        // carry a NUL, which is hard to see in a transcript.
        EXPECT_EQ(result.err.find('\0'), std::string::npos) << testing::PrintToString(args);
        transcript += transcriptOf(args, result);
    }
    expectGolden("command-line/refused-choices.txt", transcript);
    // These are the outputs the rows name: x.csv for export, the directory A for archive and
    // x.html for view. A refusal has to come before any of them is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("A")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.html")));
}

// The options whose help shows a choice ("--format csv|tsv|..."), command
// by command, with the default their help gives.
std::map<std::string, std::string> choiceOptions() {
    TempDir dir;
    std::map<std::string, std::string> options;
    // Group 1 is the long option, group 2 two or more names joined by "|", and group 3 the
    // description if it is on the same line. A short form counts only when written right before
    // the long one, as in "-f,--format", and a name with a hyphen in it would not match.
    static const std::regex choice(R"(^ +(?:-\w,)?(--[\w-]+) (\w+(?:\|\w+)+)(?: +(.*))?$)");
    // The default has to close the line: "(default csv)" at its end gives csv, while the same
    // words followed by more text do not match.
    static const std::regex byDefault(R"(\(default (\w+)\)$)");
    for (const std::vector<std::string>& args : kHelps) {
        std::istringstream help(runRectool(args, dir.path()).out);
        for (std::string line; std::getline(help, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, choice)) {
                continue;
            }
            // The description follows, or stands on the next line.
            std::string described = m[3].str();
            if (described.empty()) {
                // This takes the next line from the same stream, so the loop does not see it
                // again. It goes into described, not line, because m still points into line and is
                // read below.
                std::getline(help, described);
            }
            std::smatch d;
            EXPECT_TRUE(std::regex_search(described, d, byDefault)) << line << "\n" << described;
            std::istringstream values(m[2].str());
            std::set<std::string> names;
            for (std::string name; std::getline(values, name, '|');) {
                names.insert(name);
            }
            EXPECT_TRUE(names.contains(d[1].str())) << described;
            // The key joins command and option, as in "export --encoding" and "archive
            // --encoding", so that the same option of two commands stays two entries.
            options[args[0] + " " + m[1].str()] = d[1].str();
        }
    }
    return options;
}

TEST(CommandLine, EveryChoiceOptionShowsItsDefaultAndHasItsRefusalInTheTranscript) {
    const std::map<std::string, std::string> options = choiceOptions();
    const std::map<std::string, std::string> defaults = {
        {"export --format", "csv"},       {"export --time", "iso"},
        {"export --gaps", "mark"},        {"export --encoding", "steim2"},
        {"archive --encoding", "steim2"}, {"view --scale", "robust"}};
    // The maps must be equal, so an option whose help gains or loses a choice fails here until
    // this table follows.
    EXPECT_EQ(options, defaults);
    for (const auto& [option, _] : options) {
        std::set<std::string> values;
        for (const std::vector<std::string>& args : kRefusedChoices) {
            // The search starts after the command and stops one short of the end, since args[i +
            // 1] is read as the value.
            for (std::size_t i = 1; i + 1 < args.size(); ++i) {
                // For "export --format", the row with xlsx adds "xlsx" here and the row with
                // "--format=" adds "" below. A value written as "--format=xlsx" would match
                // neither comparison and not be counted.
                if (args[0] + " " + args[i] == option) {
                    values.insert(args[i + 1]);
                }
                if (args[0] + " " + args[i] == option + "=") {
                    values.insert("");
                }
            }
        }
        // Exactly two: a missing row fails, and so does a second refused value for the same
        // option.
        EXPECT_EQ(values.size(), 2U) << option << ": a refused value and an empty one";
    }
}

// A mistyped option gets the one option within two edits of it, if there
// is exactly one, and every refusal points to the help of its command.
TEST(CommandLine, AMistypedOptionOrCommandGetsTheOneItWasLikelyMeantToBe) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    std::string transcript;
    for (const std::vector<std::string>& args : {
             // The first entry spells out its type because a braced list takes its element type
             // from it; plain inner braces alone would not compile. "--fromat" is two
             // substitutions away from "--format", and "--channels", which export takes, is
             // refused for info.
             std::vector<std::string>{"export", "--fromat", "csv", "a.rec"},
             {"export", "--fromat=csv", "a.rec"},
             {"export", "--fromat"},
             {"export", "--chanels", "1", "-o", "x.csv", "a.rec"},
             {"export", "-chanels", "1", "-o", "x.csv", "a.rec"},
             {"export", "--star", "10:00", "-o", "x.csv", "a.rec"},
             {"export", "--hed", "a.rec"},
             {"export", "--sample-rate", "100", "a.rec"},
             {"export", "-x", "a.rec"},
             {"info", "--jsn", "a.rec"},
             {"info", "--channels", "1", "a.rec"},
             {"view", "--outptu", "x.html", "a.rec"},
             {"view", "a.rec"},
             {"--verison"},
             {"exprot", "a.rec"},
             {"plot", "a.rec"},
         }) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        EXPECT_EQ(result.out, "") << testing::PrintToString(args);
        transcript += transcriptOf(args, result);
    }
    // The suggestions themselves are checked only here, as the loop looks at the status and
    // standard output alone.
    expectGolden("command-line/mistyped-options.txt", transcript);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.html")));
}

TEST(CommandLine, ChoicesTakeAnyCase) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    const RunResult result = runRectool(
        {"export", "--format", "TSV", "--time=None", "-o", "a.tsv", "a.rec"}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Eight characters are the whole first line, 3 + 1 + 3 + 1: the tab shows that TSV was
    // understood, and the lack of a time column that None was.
    EXPECT_EQ(readText(dir.file("a.tsv")).substr(0, 8), "ch1\tch2\n");
}

// Every number option reads decimal digits, after a - where negative values
// are allowed, and nothing else: 010 is ten, and a form that another reading
// would take is refused with one message.
TEST(CommandLine, NumbersAreDecimal) {
    TempDir dir;
    // Samples are 100 ms apart, so the shift of 300 ms leaves room for three missing samples
    // between the two blocks of two.
    Series().block(2).shift(300).block(2).save(dir.file("a.rec"));
    std::string transcript;
    // C's strtol with base 0 would read 0x2 as two, skip the space and accept the plus sign. 0400
    // is 256 in octal, a record length other tests export with, so that row names an output whose
    // absence is checked below.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"info", "--threads", "0x2", "a.rec"},
             {"info", "--threads", "-1", "a.rec"},
             {"export", "--threads", "+2", "a.rec"},
             {"export", "--threads", " 2", "a.rec"},
             {"export", "--format", "mseed", "--record-length", "2x", "a.rec"},
             {"export", "--format", "mseed", "--record-length", "0400", "-o", "x.mseed", "a.rec"},
             {"export", "--gaps", "fill", "--fill-value", "0x2", "a.rec"},
             {"export", "--gaps", "fill", "--fill-value", "-0x5", "a.rec"},
             {"export", "--gaps", "fill", "--fill-value=", "a.rec"}}) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        transcript += transcriptOf(args, result);
    }
    expectGolden("command-line/numbers.txt", transcript);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.mseed")));

    // Each pair is the argument and the cell expected for it. 010 must give 10, where an octal
    // reading would give 8.
    for (const auto& [value, cell] : {std::pair{"-5", "-5"}, std::pair{"010", "10"},
                                      std::pair{"-010", "-10"}, std::pair{"0", "0"}}) {
        // The value is an argument of its own, so "-5" must be taken as the fill value although it
        // begins like an option. There is no -o, and the table arrives on standard output.
        const RunResult filled = runRectool({"export", "--channels", "1", "--time", "seconds",
                                             "--gaps", "fill", "--fill-value", value, "a.rec"},
                                            dir.path());
        EXPECT_EQ(filled.status, 0) << filled.err;
        const std::string missing = std::string(",") + cell + "\n";
        // The times run on through the gap: 0.200, 0.300 and 0.400 carry the fill value, and the
        // second block resumes at 0.500.
        EXPECT_EQ(filled.out, "seconds,ch1\n0.000,-25\n0.100,-24\n0.200" + missing + "0.300" +
                                  missing + "0.400" + missing + "0.500,-23\n0.600,-22\n")
            << value;
    }
}

// "--name=" gives the option an empty value; the next argument stays what
// it is.
TEST(CommandLine, AnEmptyValueAfterTheEqualsSignIsAnEmptyValue) {
    TempDir dir;
    Series().block(20).save(dir.file("a.rec"));
    std::string transcript;
    // An option follows each empty value, so a parser that took the next argument instead would
    // swallow "-o".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "--start=", "-o", "x.csv", "a.rec"},
          {"export", "--end=", "-o", "x.csv", "a.rec"},
          {"export", "--channels=", "-o", "x.csv", "a.rec"}}) {
        const RunResult result = runRectool(args, dir.path());
        EXPECT_EQ(result.status, 1) << testing::PrintToString(args);
        transcript += transcriptOf(args, result);
    }
    expectGolden("command-line/empty-values.txt", transcript);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("A")));

    const RunResult heading = runRectool(
        {"export", "--format", "txt", "--channels", "1", "--heading=", "-o", "one.txt", "a.rec"},
        dir.path());
    EXPECT_EQ(heading.status, 0) << heading.err;
    // An empty heading is accepted, unlike the empty values above, and gives an empty first line
    // ended by CR LF.
    EXPECT_EQ(readText(dir.file("one.txt")).substr(0, 2), "\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("-o")));
}

}  // namespace
