/*
 * Turns argv into a Command: the options of the chosen subcommand, or an exit status once a
 * message has been printed. parseCommandLine makes one options struct per subcommand, and the add
 * functions bind CLI11 options to the fields by reference, so the structs must outlive the parse.
 * Before CLI11 sees the arguments, an unknown command is refused and empty "--name=" values are
 * split in two. During the parse, transforms rewrite enum names and numbers into text that CLI11
 * converts; afterwards its exceptions become messages and a status.
 */
#include "rectool/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/closest_name.h"
#include "toolkit/time_parse.h"

#ifndef REC2TXT_VERSION
#define REC2TXT_VERSION "unknown"
#endif

namespace rectool {

namespace {

// Takes one of the named values, in any case, for an option on an enum; a
// refused value gets a message that names all of them.
template <typename Value>
CLI::Validator choiceOf(std::vector<std::pair<std::string, Value>> choices) {
    std::string names;
    for (const auto& choice : choices) {
        names += (names.empty() ? "" : ", ") + choice.first;
    }
    // The validator outlives this call, so it owns its table and the list of names; names has to
    // be complete before choices is moved from.
    auto take = [choices = std::move(choices), names](std::string& text) -> std::string {
        std::string lower = text;
        // Only the typed text is lowered, so the names in the table must be lower case themselves.
        // The unsigned char parameter matters: tolower on a negative char is undefined.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [name, value] : choices) {
            if (lower == name) {
                // CLI11 reads an enum from its underlying number, so the name is replaced by that
                // number. The empty string returned next means accepted; any other text is the
                // error message.
                text = std::to_string(static_cast<int>(value));
                return {};
            }
        }
        return "'" + text + "' is not one of " + names;
    };
    return CLI::Validator(std::move(take), "");
}

// An option on an enum whose help shows its values, "csv|tsv|...", and
// the default: the name of the value it holds before parsing.
template <typename Value>
void addChoice(CLI::App* command, const std::string& name, Value& value,
               std::vector<std::pair<std::string, Value>> choices, const std::string& what) {
    std::string values;
    std::string byDefault;
    for (const auto& [text, choice] : choices) {
        values += (values.empty() ? "" : "|") + text;
        // The default is read from the bound field, so this has to run before parsing, and the
        // field must hold one of the listed values; otherwise the help would name an empty
        // default.
        if (choice == value) {
            byDefault = text;
        }
    }
    command->add_option(name, value, what + " (default " + byDefault + ")")
        ->transform(choiceOf(std::move(choices)))
        ->type_name(values);
}

// Takes a number in decimal digits, after a - where the option's value may
// be negative (a range then refuses it), and nothing else: no sign +, no
// blank, no 0x, and leading zeros that do not make it octal, as CLI11's own
// reading would.
CLI::Validator decimal(bool negative) {
    // Traced with negative set: "-007" has its first nonzero digit at index 3 and becomes "-7";
    // "000" has none and becomes "0". A lone "-" is too short to count as a sign and is refused as
    // a non-digit.
    auto take = [negative](std::string& text) -> std::string {
        const bool minus = negative && text.size() > 1 && text.front() == '-';
        const std::size_t digits = text.find_first_not_of('0', minus ? 1 : 0);
        // The length test is what refuses an empty text, in which find_first_not_of finds nothing
        // wrong. Where negative is false, the - itself counts as a non-digit, so "-5" is refused
        // here.
        const bool decimalDigits =
            text.size() > (minus ? 1U : 0U) &&
            text.find_first_not_of("0123456789", minus ? 1 : 0) == std::string::npos;
        if (!decimalDigits) {
            return "'" + text + "' is not a number in decimal digits, such as 10";
        }
        // Rewrites the caller's text in place; CLI11 converts this form, not the one typed.
        text = (minus ? "-" : "") +
               (digits == std::string::npos ? std::string("0") : text.substr(digits));
        return {};
    };
    return CLI::Validator(std::move(take), "");
}

// The station file and the codes, which name the channels in every output.
void addStationOptions(CLI::App* sub, std::optional<std::string>& file,
                       std::optional<std::string>& network, std::optional<std::string>& station,
                       std::optional<std::string>& location,
                       std::optional<std::string>& channelCodes) {
    sub->add_option("--station-file", file,
                    "The station's codes, place and channels: StationXML, or TOML (see the manual)")
        ->type_name("FILE");
    sub->add_option("--network", network,
                    "Network code (default XX); picks the station of a StationXML file");
    sub->add_option("--station", station,
                    "Station code (default STA); picks the station of a StationXML file");
    sub->add_option("--location", location,
                    "Location code (default none); picks the channels of a StationXML file");
    sub->add_option("--channel-codes", channelCodes,
                    "Channel codes, one per selected channel: C1,C2,...; with a station file, "
                    "which of its channels each is");
}

// For the commands that keep these settings in a StationOptions; export has them as separate
// fields and calls the overload above directly.
void addStationOptions(CLI::App* sub, StationOptions& options) {
    addStationOptions(sub, options.file, options.codes.network, options.codes.station,
                      options.codes.location, options.codes.channelCodes);
}

// --progress and --no-progress; unset: when standard error is a terminal.
void addProgressFlags(CLI::App* sub, std::optional<bool>& progress) {
    // Callbacks instead of a bound bool, so that the optional stays empty when neither flag is
    // given and the terminal can decide later. They hold a reference to progress and run during
    // the parse.
    sub->add_flag_callback(
        "--progress", [&progress] { progress = true; },
        "Show a progress line on standard error (the default when it is a terminal)");
    sub->add_flag_callback(
        "--no-progress", [&progress] { progress = false; }, "Show no progress line");
}

// The miniSEED records' encoding and length.
void addRecordOptions(CLI::App* sub, RecordEncoding& encoding, std::int64_t& recordLength) {
    addChoice<RecordEncoding>(sub, "--encoding", encoding,
                              {{"steim2", RecordEncoding::steim2},
                               {"steim1", RecordEncoding::steim1},
                               {"int16", RecordEncoding::int16},
                               {"int32", RecordEncoding::int32}},
                              "miniSEED data encoding");
    // Only the digits are checked here, not the power of two or the range: 1000 passes the parser.
    sub->add_option("--record-length", recordLength,
                    "miniSEED record length: a power of two from 256 to 65536 (default 4096)")
        ->transform(decimal(true));
}

void addInfo(CLI::App& app, InfoOptions& info) {
    CLI::App* sub = app.add_subcommand("info", "Report what recordings hold");
    sub->add_option("FILE", info.files,
                    "Recordings: paths, @LIST files, directories, - for standard input")
        ->required();
    sub->add_flag("--merge", info.merge,
                  "Report the recordings as one timeline: its stretches, gaps and coverage");
    // The parser does not tie this flag to --merge; it merely records it.
    sub->add_flag("--salvage", info.salvage,
                  "With --merge: leave out, and report, the recordings that cannot be read");
    addProgressFlags(sub, info.progress);
    sub->add_flag("--json", info.json, "Print one JSON document instead of text");
    sub->add_flag("--blocks", info.blocks, "Add one line per block");
    sub->add_flag("--no-samples", info.noSamples,
                  "Leave out the per-channel figures; read only info blocks and flag arrays");
    // No sign is accepted, as the field is unsigned; 0 remains valid and leaves the number to the
    // machine.
    sub->add_option("--threads", info.threads,
                    "Threads that decode samples for the figures (0: the machine's)")
        ->transform(decimal(false));
    addStationOptions(sub, info.station);
}

void addView(CLI::App& app, ViewOptions& view) {
    CLI::App* sub = app.add_subcommand(
        "view", "Write a self-contained HTML page of a recording, or of several as one timeline");
    sub->add_option("FILE", view.files,
                    "Recordings: paths, @LIST files, directories, - for standard input")
        ->required();
    sub->add_option("-o,--output", view.output, "The page to write")->required();
    sub->add_option("--channels", view.channels, "Channels: all, or a list like 1,3-5")
        ->capture_default_str();
    sub->add_option("--start", view.start, "Start of the window");
    sub->add_option("--end", view.end, "End of the window");
    addChoice<PlotScale>(sub, "--scale", view.scale,
                         {{"robust", PlotScale::robust}, {"full", PlotScale::full}},
                         "The plots' scale: 0.1 % to 99.9 % of each channel's samples, or all");
    // The two options are kept as pointers because the exclusions below need them: a page of the
    // day plot alone contradicts one without it, and the length of its lines means nothing when it
    // is left out.
    CLI::Option* dayPlot =
        sub->add_flag("--day-plot", view.dayPlotOnly, "Write a page of the day plot alone");
    CLI::Option* noDayPlot = sub->add_flag("--no-day-plot", view.noDayPlot,
                                           "Leave the day plot out of a page of 6 hours or more");
    // Its default is no value of the three, but the span's.
    sub->add_option("--line-minutes", view.lineMinutes,
                    "Minutes of a day plot's line: 15, 30 or 60 (default: from the span)")
        ->transform(choiceOf<LineMinutes>(
            {{"15", LineMinutes::quarter}, {"30", LineMinutes::half}, {"60", LineMinutes::hour}}))
        ->type_name("MINUTES")
        ->excludes(noDayPlot);
    dayPlot->excludes(noDayPlot);
    sub->add_flag("--no-spectrogram", view.noSpectrogram, "Leave out the spectrograms");
    sub->add_flag("--salvage", view.salvage,
                  "With several recordings: leave out, and report, those that cannot be read");
    addProgressFlags(sub, view.progress);
    addStationOptions(sub, view.station);
}

void addExport(CLI::App& app, ExportOptions& options) {
    CLI::App* sub =
        app.add_subcommand("export", "Write channels of recordings as text, miniSEED or SAC");
    sub->add_option("FILE", options.files,
                    "Recordings of one timeline: paths, @LIST files, directories, - for standard "
                    "input")
        ->required();
    // capture_default_str copies the field's present value, "all", into the help, so it too
    // depends on the struct still being untouched.
    sub->add_option("--channels", options.channels, "Channels: all, or a list like 1,3-5")
        ->capture_default_str();
    sub->add_option("--start", options.start, "Start of the window: samples at or after it")
        ->type_name("TIME");
    sub->add_option("--end", options.end, "End of the window: samples before it")
        ->type_name("TIME");
    addChoice<ExportFormat>(sub, "--format", options.format,
                            {{"csv", ExportFormat::csv},
                             {"tsv", ExportFormat::tsv},
                             {"txt", ExportFormat::txt},
                             {"mseed", ExportFormat::mseed},
                             {"sac", ExportFormat::sac}},
                            "Output format");
    addChoice<TimeColumn>(sub, "--time", options.time,
                          {{"iso", TimeColumn::iso},
                           {"seconds", TimeColumn::seconds},
                           {"epoch", TimeColumn::epoch},
                           {"none", TimeColumn::none}},
                          "Time column of csv and tsv");
    addChoice<GapMode>(
        sub, "--gaps", options.gaps,
        {{"mark", GapMode::mark}, {"split", GapMode::split}, {"fill", GapMode::fill}},
        "A gap in csv and tsv: marked by the time column, split into files, or "
        "filled");
    sub->add_option("-o,--output", options.output, "Output file, - for standard output");
    sub->add_option("--output-pattern", options.outputPattern,
                    "Names of several outputs, of {channel} {code} {network} {station} "
                    "{location} {quality} {segment} {start} {year} {doy} {month} {day} {hour}");
    sub->add_option("--heading", options.heading, "Heading line of txt files");
    // The transform runs before the check, so the range sees the normalised number. A minus sign
    // gets through decimal, and -32769 is then refused by the range, which covers exactly the
    // 16-bit samples.
    sub->add_option("--fill-value", options.fillValue,
                    "With --gaps fill: the value of every missing sample (default: empty cells)")
        ->transform(decimal(true))
        ->check(CLI::Range(-32768, 32767));
    sub->add_flag("--salvage", options.salvage, "Go on past damaged blocks");
    addProgressFlags(sub, options.progress);
    sub->add_option("--threads", options.threads,
                    "Threads that decode and format blocks (0: the machine's)")
        ->transform(decimal(false));
    addRecordOptions(sub, options.encoding, options.recordLength);
    addStationOptions(sub, options.stationFile, options.network, options.station, options.location,
                      options.channelCodes);
    sub->footer(toolkit::kTimeTextHelp);
}

void addArchive(CLI::App& app, ArchiveOptions& options) {
    CLI::App* sub = app.add_subcommand(
        "archive", "Merge recordings into a station archive of miniSEED day files (SDS)");
    // Positionals are filled in the order they are added: the first bare argument is the archive's
    // folder and the rest are recordings. Adding FILE first would change what a command line
    // means.
    sub->add_option("ROOT", options.root, "The archive's folder, made when missing")->required();
    sub->add_option("FILE", options.files,
                    "Recordings of one timeline: paths, @LIST files, directories, - for standard "
                    "input")
        ->required();
    sub->add_option("--layout", options.layout,
                    "Path of each day file under ROOT, of {network} {station} {location} "
                    "{channel} {year} {doy} {month} {day} {hour} {quality} (default: SDS)");
    sub->add_option("--channels", options.channels, "Channels: all, or a list like 1,3-5")
        ->capture_default_str();
    sub->add_option("--start", options.start, "Start of the window: samples at or after it")
        ->type_name("TIME");
    sub->add_option("--end", options.end, "End of the window: samples before it")
        ->type_name("TIME");
    sub->add_flag("--replace", options.replace,
                  "Give archived samples that new ones meet with other values the new values");
    sub->add_flag("--salvage", options.salvage, "Go on past damaged blocks");
    sub->add_flag("--json", options.json, "Print the report as one JSON document");
    addProgressFlags(sub, options.progress);
    sub->add_option("--threads", options.threads,
                    "Threads that decode blocks and pack records (0: the machine's)")
        ->transform(decimal(false));
    addRecordOptions(sub, options.encoding, options.recordLength);
    addStationOptions(sub, options.station);
    sub->add_flag("--follow", options.follow,
                  "Keep archiving what the recorders append, until SIGINT or SIGTERM");
    // An interval of 0 is refused, while --settle below accepts 0. Neither is bound to --follow
    // here; runArchiveCommand checks that once parsing is done.
    sub->add_option("--poll", options.poll,
                    "With --follow: look every SECONDS instead of waiting on inotify")
        ->check(CLI::PositiveNumber);
    sub->add_option("--settle", options.settle,
                    "With --follow: SECONDS a cut block may stay cut before it is damage "
                    "(default 60)")
        ->check(CLI::NonNegativeNumber);
    sub->footer(toolkit::kTimeTextHelp);
}

void addStationXml(CLI::App& app, StationXmlOptions& options) {
    CLI::App* sub = app.add_subcommand(
        "stationxml",
        "Write the StationXML of the station that made recordings, for a data centre");
    sub->add_option("FILE", options.files,
                    "Recordings of one timeline: paths, @LIST files, directories")
        ->required();
    sub->add_option("-o,--output", options.output, "The document to write, - for standard output")
        ->required();
    addStationOptions(sub, options.station);
    // The three coordinates are optionals, so that a place on the equator or at sea level, given
    // as 0, differs from one not given.
    sub->add_option("--latitude", options.latitude,
                    "Without --station-file: the station's latitude, degrees north");
    sub->add_option("--longitude", options.longitude,
                    "Without --station-file: the station's longitude, degrees east");
    sub->add_option("--elevation", options.elevation,
                    "Without --station-file: the station's elevation, m above sea level");
}

// CLI11 takes the argument after "--name=" as the value when nothing follows
// "="; an empty value there is an empty value, so such an argument of an
// option that takes a value goes to the parser as "--name" and "".
std::vector<std::string> keepingEmptyValues(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const CLI::App* command = nullptr;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // What follows "--" is positional even if it looks like an option, so the rest is copied
        // unchanged, the "--" included.
        if (arg == "--") {
            kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        // Options are looked up in the subcommand, so arguments ahead of its name pass through
        // untouched. Index 0 is the program's name and is skipped, or a program called "info"
        // would be taken for the command.
        if (i > 0 && command == nullptr) {
            const auto named = app.get_subcommands(
                [&arg](const CLI::App* candidate) { return candidate->get_name() == arg; });
            command = named.empty() ? nullptr : named.front();
        }
        // The length test rules out a bare "--=". An argument whose value merely ends in "=", such
        // as "--heading=a=", is looked up as "--heading=a", matches no option and is kept whole.
        const CLI::Option* option =
            command != nullptr && arg.size() > 3 && arg.starts_with("--") && arg.ends_with("=")
                ? command->get_option_no_throw(arg.substr(0, arg.size() - 1))
                : nullptr;
        // A flag expects no items, so "--json=" stays as typed and CLI11 judges it.
        if (option != nullptr && option->get_items_expected_max() > 0) {
            kept.push_back(arg.substr(0, arg.size() - 1));
            kept.emplace_back();
        } else {
            kept.push_back(arg);
        }
    }
    return kept;
}

// The long names a command takes, for the suggestion of a mistyped one.
std::vector<std::string> longNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        // get_lnames gives the names without dashes; they are put back because the suggestion is
        // compared with, and printed like, what the user typed.
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// Why a command line is refused: the first option that the command does
// not take, with the one it was likely meant to be; else what CLI11 found.
std::string refusalOf(const CLI::App& command, const std::vector<std::string>& unknown,
                      const CLI::ParseError& error) {
    // Unknown options are looked at before the error, since CLI11 may have stopped over something
    // else, such as a missing FILE, when a mistyped option is the better explanation. Stray
    // positionals and a lone "-" are passed over.
    for (const std::string& arg : unknown) {
        if (arg.size() < 2 || arg[0] != '-') {
            continue;
        }
        // Cuts off an attached value, so "--formt=csv" is compared and reported as "--formt".
        // Without a "=", find returns npos and substr keeps the whole text.
        const std::string option = arg.substr(0, arg.find('='));
        const auto meant = toolkit::closestName(option, longNames(command));
        return "unknown option " + option + (meant ? "; did you mean " + *meant + "?" : "");
    }
    return error.what();
}

// The refusal, then where the options of the command are listed: under
// the name the user typed, the program's or the Python module's.
int refuse(const CLI::App& app, const CLI::ParseError& error, std::string_view name) {
    // Holds the subcommands met during the parse. When it failed before reaching one, the list is
    // empty and the help of the program itself is named; after "export" the hint reads 'rectool
    // export --help'.
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const CLI::App& command = chosen.empty() ? app : *chosen.front();
    const std::string help =
        std::string(name) + (chosen.empty() ? "" : " " + command.get_name()) + " --help";
    // remaining(true) also collects what the subcommand could not place, which is where a mistyped
    // option of that command ends up.
    std::fprintf(stderr, "rectool: %s\nRun '%s' for the options.\n",
                 refusalOf(command, app.remaining(true), error).c_str(), help.c_str());
    return 1;
}

}  // namespace

Command parseCommandLine(int argc, char** argv, std::string_view name) {
    CLI::App app("Look into and export recordings of a multi-channel data recorder", "rectool");
    app.set_version_flag("--version", std::string("rectool ") + REC2TXT_VERSION);
    // Exactly one subcommand; the use of front() after the parse relies on it.
    app.require_subcommand(1);
    // These structs are the targets of the references held by app, so they stay in this frame
    // until the parse is over, and the chosen one is then copied into the returned Command.
    InfoOptions info;
    ViewOptions view;
    ExportOptions exportOptions;
    ArchiveOptions archive;
    addInfo(app, info);
    addView(app, view);
    addExport(app, exportOptions);
    addArchive(app, archive);
    StationXmlOptions stationXml;
    addStationXml(app, stationXml);
    // A mistyped command would otherwise read as a missing one.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    const auto named = [&](const CLI::App* command) { return command->get_name() == argv[1]; };
    // argc is tested first because both argv[1][0] and named read argv[1]. A first argument
    // starting with - is left to CLI11, so "--help" and "--version" work without a command.
    if (argc > 1 && argv[1][0] != '-' && std::none_of(commands.begin(), commands.end(), named)) {
        // The names here and in the message below repeat the subcommands added above; a new one
        // has to be entered in all three places.
        const auto meant =
            toolkit::closestName(argv[1], {"info", "view", "export", "archive", "stationxml"});
        // "plot" gets its own answer before any similar name is suggested.
        const std::string hint = std::string_view(argv[1]) == "plot"
                                     ? "; plots are drawn by python3 -m rectool plot"
                                 : meant ? "; did you mean " + *meant + "?"
                                         : "";
        // name is a string_view and need not end in a null character, so it is printed with its
        // length through %.*s.
        std::fprintf(stderr,
                     "rectool: no command '%s': the commands are info, view, export, archive and "
                     "stationxml%s\n"
                     "Run '%.*s --help' for the options.\n",
                     argv[1], hint.c_str(), static_cast<int>(name.size()), name.data());
        return 1;
    }
    // pointers refers to the buffers of these strings, so args must stay alive and unchanged until
    // app.parse returns.
    const std::vector<std::string> args = keepingEmptyValues(app, argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args) {
        pointers.push_back(arg.c_str());
    }
    // In CLI11 the help and version requests are exceptions derived from ParseError, so their
    // handlers must come before the general one; otherwise --help would be printed as a refusal.
    // For them app.exit prints the text and returns 0.
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return refuse(app, e, name);
    }
    const CLI::App* chosen = app.get_subcommands().front();
    // Notes which options were typed, which the values cannot tell: "--time iso" equals the
    // default but still counts as given. An option goes by its first long name, so "-o" is noted
    // as "--output", and the positional FILE, having none, is skipped. The loop runs for whichever
    // command was chosen, but only ExportOptions carries the list out.
    for (const CLI::Option* option : chosen->get_options()) {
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
    if (chosen->get_name() == "archive") {
        return archive;
    }
    if (chosen->get_name() == "stationxml") {
        return stationXml;
    }
    // Only export is left at this point. A new subcommand needs its own test above, or its command
    // line would come back as an export with default options.
    return exportOptions;
}

}  // namespace rectool
