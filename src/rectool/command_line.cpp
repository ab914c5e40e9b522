/*
 * Turns the arguments of the process into one value: the options of the chosen subcommand, or an
 * exit status when there is nothing left to run. Three helpers register the subcommands and bind
 * their options by reference to structs that live in parseCommandLine, so CLI11 fills those
 * structs while it parses. Options with a fixed set of names pass through a transform that puts
 * the enumerator's number in place of the name before CLI11 converts it. After the parse, the long
 * names of the options given are gathered and the struct of the chosen subcommand is returned.
 */
#include "rectool/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>

#ifndef REC2TXT_VERSION
// The build may define the version; without that, --version prints "rectool unknown".
#define REC2TXT_VERSION "unknown"
#endif

namespace rectool {

// Compares with the names as parseCommandLine stores them, in the long form with both dashes:
// "--output" is found even when -o was typed, while "-o" or "output" is not.
bool ExportOptions::wasGiven(const std::string& name) const {
    return std::find(given.begin(), given.end(), name) != given.end();
}

namespace {

// A choice among names, any case, that gives an enumerator; a name outside
// them is refused with the choices (CLI11's own message would print the
// enumerators' numbers).
template <typename Enum>
CLI::Validator choiceOf(std::map<std::string, Enum> choices, std::string names) {
    // The option keeps the validator after this call returns, so the closure owns the map and the
    // list of names. The text it returns is the error message, and an empty one means that the
    // value was accepted.
    return CLI::Validator(
        [choices = std::move(choices), names = std::move(names)](std::string& value) {
            std::string key = value;
            // The keys of the maps are lower case, so the lowered copy is looked up while the
            // refusal quotes what was typed. The unsigned char parameter matters: std::tolower is
            // undefined for negative values, which a plain char may hold.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            const auto found = choices.find(key);
            if (found == choices.end()) {
                return "\"" + value + "\" is not a choice: " + names;
            }
            // Rewrites the value in place, since CLI11 can read an enum from its number: for the
            // formats, "TSV" is looked up as "tsv" and becomes "1".
            value = std::to_string(static_cast<int>(found->second));
            return std::string();
        },
        "", "");
}

void addInfo(CLI::App& app, InfoOptions& info) {
    CLI::App* sub = app.add_subcommand("info", "Report what recordings hold");
    sub->add_option("FILE", info.files, "Recordings")->required();
    sub->add_flag("--json", info.json, "Print one JSON document instead of text");
    sub->add_flag("--blocks", info.blocks, "Add one line per block");
    sub->add_flag("--no-samples", info.noSamples,
                  "Leave out the per-channel figures; read only info blocks and flag arrays");
    sub->add_option("--threads", info.threads,
                    "Threads that decode samples for the figures (0: the machine's)");
}

void addView(CLI::App& app, ViewOptions& view) {
    CLI::App* sub = app.add_subcommand("view", "Write a self-contained HTML page of a recording");
    sub->add_option("FILE", view.file, "Recording")->required();
    sub->add_option("-o,--output", view.output, "The page to write")->required();
}

void addExport(CLI::App& app, ExportOptions& options) {
    CLI::App* sub =
        app.add_subcommand("export", "Write channels of a recording as text, miniSEED or SAC");
    sub->add_option("FILE", options.file, "Recording")->required();
    sub->add_option("--channels", options.channels, "Channels: all, or a list like 1,3-5")
        ->capture_default_str();
    // The window's ends stay unset unless given, and their texts are stored as typed, not read as
    // times here.
    sub->add_option("--start", options.start, "Start of the window");
    sub->add_option("--end", options.end, "End of the window");
    const std::map<std::string, ExportFormat> formats{{"csv", ExportFormat::csv},
                                                      {"tsv", ExportFormat::tsv},
                                                      {"txt", ExportFormat::txt},
                                                      {"mseed", ExportFormat::mseed},
                                                      {"sac", ExportFormat::sac}};
    sub->add_option("--format", options.format, "csv, tsv, txt, mseed or sac")
        ->transform(choiceOf(formats, "csv, tsv, txt, mseed or sac"));
    const std::map<std::string, TimeColumn> times{
        {"iso", TimeColumn::iso}, {"seconds", TimeColumn::seconds}, {"none", TimeColumn::none}};
    sub->add_option("--time", options.time, "Time column: iso, seconds or none")
        ->transform(choiceOf(times, "iso, seconds or none"));
    const std::map<std::string, GapMode> gaps{{"mark", GapMode::mark}, {"split", GapMode::split}};
    sub->add_option("--gaps", options.gaps, "mark or split")
        ->transform(choiceOf(gaps, "mark or split"));
    sub->add_option("-o,--output", options.output, "Output file, - for standard output");
    sub->add_option("--output-pattern", options.outputPattern,
                    "Names of several outputs, with {channel}, {segment} and {start}, and "
                    "{code} for sac");
    sub->add_option("--heading", options.heading, "Heading line of txt files");
    sub->add_flag("--salvage", options.salvage, "Go on past damaged blocks");
    // Two callbacks set the one optional, so that leaving both out keeps it unset; a plain flag
    // could not tell "off" from "not given".
    sub->add_flag_callback(
        "--progress", [&options] { options.progress = true; },
        "Show a progress line on standard error (the default when it is a terminal)");
    sub->add_flag_callback(
        "--no-progress", [&options] { options.progress = false; }, "Show no progress line");
    sub->add_option("--threads", options.threads,
                    "Threads that decode and format blocks (0: the machine's)");
    const std::map<std::string, RecordEncoding> encodings{{"steim2", RecordEncoding::steim2},
                                                          {"steim1", RecordEncoding::steim1},
                                                          {"int16", RecordEncoding::int16},
                                                          {"int32", RecordEncoding::int32}};
    sub->add_option("--encoding", options.encoding,
                    "miniSEED data encoding: steim2 (the default), steim1, int16 or int32")
        ->transform(choiceOf(encodings, "steim2, steim1, int16 or int32"));
    sub->add_option("--record-length", options.recordLength,
                    "miniSEED record length: a power of two from 256 to 65536 (default 4096)");
    // The codes stay unset when not given. The defaults named in these help texts are not stored
    // here, so whoever reads the options has to supply them.
    sub->add_option("--network", options.network, "Network code of mseed and sac (default XX)");
    sub->add_option("--station", options.station, "Station code of mseed and sac (default STA)");
    sub->add_option("--location", options.location,
                    "Location code of mseed and sac (default none)");
    sub->add_option("--channel-codes", options.channelCodes,
                    "Channel codes of mseed and sac, one per selected channel: C1,C2,...");
}

}  // namespace

// Works in three stages: the first word is checked against the subcommands, CLI11 parses, and the
// struct to return is picked. A refused line gives status 1; help and version give the status of
// app.exit, which is 0.
Command parseCommandLine(int argc, char** argv) {
    CLI::App app("Look into and export recordings of a multi-channel data recorder", "rectool");
    app.set_version_flag("--version", std::string("rectool ") + REC2TXT_VERSION);
    app.require_subcommand(1);
    InfoOptions info;
    ViewOptions view;
    ExportOptions exportOptions;
    addInfo(app, info);
    addView(app, view);
    addExport(app, exportOptions);
    // A mistyped command would otherwise read as a missing one.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    // Reads argv[1], so it may be called only once argc is known to be above 1; the order of the
    // && terms below sees to that.
    const auto named = [&](const CLI::App* command) { return command->get_name() == argv[1]; };
    // "rectool exprot" stops here, while a first word with a leading dash, such as --help, is left
    // to CLI11. With no argument at all, require_subcommand makes the parse below fail instead.
    if (argc > 1 && argv[1][0] != '-' && std::none_of(commands.begin(), commands.end(), named)) {
        std::fprintf(stderr,
                     "rectool: no command '%s': the commands are info, view and export\n"
                     "Run 'rectool --help' for the options.\n",
                     argv[1]);
        return 1;
    }
    // CLI11 reports help and version by throwing types derived from ParseError, so their handlers
    // must stand before the general one; otherwise --help would be printed as an error with status
    // 1.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "rectool: %s\nRun 'rectool --help' for the options.\n", e.what());
        return 1;
    }
    // The parse throws unless a subcommand was given, so front() has an element here.
    const CLI::App* chosen = app.get_subcommands().front();
    for (const CLI::Option* option : chosen->get_options()) {
        // The FILE positional has no long name and is left out. An option typed in its short form
        // is stored under its long one: "-o out.csv" adds "--output".
        if (option->count() > 0 && !option->get_lnames().empty()) {
            exportOptions.given.push_back("--" + option->get_lnames().front());
        }
    }
    if (chosen->get_name() == "info") {
        return info;
    }
    if (chosen->get_name() == "view") {
        return view;
    }
    // Only export is left once info and view are ruled out.
    return exportOptions;
}

}  // namespace rectool
