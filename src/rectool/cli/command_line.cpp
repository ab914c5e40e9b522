#include "rectool/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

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
    auto take = [choices = std::move(choices), names](std::string& text) -> std::string {
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [name, value] : choices) {
            if (lower == name) {
                text = std::to_string(static_cast<int>(value));
                return {};
            }
        }
        return "'" + text + "' is not one of " + names;
    };
    return CLI::Validator(std::move(take), "");
}

// Takes a number in decimal digits, after a - where the option's value may
// be negative (a range then refuses it), and nothing else: no sign +, no
// blank, no 0x, and leading zeros that do not make it octal, as CLI11's own
// reading would.
CLI::Validator decimal(bool negative) {
    auto take = [negative](std::string& text) -> std::string {
        const bool minus = negative && text.size() > 1 && text.front() == '-';
        const std::size_t digits = text.find_first_not_of('0', minus ? 1 : 0);
        const bool decimalDigits =
            text.size() > (minus ? 1U : 0U) &&
            text.find_first_not_of("0123456789", minus ? 1 : 0) == std::string::npos;
        if (!decimalDigits) {
            return "'" + text + "' is not a number in decimal digits, such as 10";
        }
        text = (minus ? "-" : "") +
               (digits == std::string::npos ? std::string("0") : text.substr(digits));
        return {};
    };
    return CLI::Validator(std::move(take), "");
}

void addInfo(CLI::App& app, InfoOptions& info) {
    CLI::App* sub = app.add_subcommand("info", "Report what recordings hold");
    sub->add_option("FILE", info.files,
                    "Recordings: paths, @LIST files, directories, - for standard input")
        ->required();
    sub->add_flag("--merge", info.merge,
                  "Report the recordings as one timeline: its stretches, gaps and coverage");
    sub->add_flag("--salvage", info.salvage,
                  "With --merge: leave out, and report, the recordings that cannot be read");
    sub->add_flag_callback(
        "--progress", [&info] { info.progress = true; },
        "Show a progress line on standard error (the default when it is a terminal)");
    sub->add_flag_callback(
        "--no-progress", [&info] { info.progress = false; }, "Show no progress line");
    sub->add_flag("--json", info.json, "Print one JSON document instead of text");
    sub->add_flag("--blocks", info.blocks, "Add one line per block");
    sub->add_flag("--no-samples", info.noSamples,
                  "Leave out the per-channel figures; read only info blocks and flag arrays");
    sub->add_option("--threads", info.threads,
                    "Threads that decode samples for the figures (0: the machine's)")
        ->transform(decimal(false));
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
    sub->add_option("--scale", view.scale,
                    "robust (the default: 0.1 % to 99.9 % of each channel's samples) or full")
        ->transform(
            choiceOf<PlotScale>({{"robust", PlotScale::robust}, {"full", PlotScale::full}}));
    CLI::Option* dayPlot =
        sub->add_flag("--day-plot", view.dayPlotOnly, "Write a page of the day plot alone");
    CLI::Option* noDayPlot = sub->add_flag("--no-day-plot", view.noDayPlot,
                                           "Leave the day plot out of a page of 6 hours or more");
    sub->add_option("--line-minutes", view.lineMinutes,
                    "Minutes of a day plot's line: 15, 30 or 60 (default: from the span)")
        ->transform(choiceOf<LineMinutes>(
            {{"15", LineMinutes::quarter}, {"30", LineMinutes::half}, {"60", LineMinutes::hour}}))
        ->excludes(noDayPlot);
    dayPlot->excludes(noDayPlot);
    sub->add_flag("--no-spectrogram", view.noSpectrogram, "Leave out the spectrograms");
    sub->add_flag("--salvage", view.salvage,
                  "With several recordings: leave out, and report, those that cannot be read");
    sub->add_flag_callback(
        "--progress", [&view] { view.progress = true; },
        "Show a progress line on standard error (the default when it is a terminal)");
    sub->add_flag_callback(
        "--no-progress", [&view] { view.progress = false; }, "Show no progress line");
}

void addExport(CLI::App& app, ExportOptions& options) {
    CLI::App* sub =
        app.add_subcommand("export", "Write channels of recordings as text, miniSEED or SAC");
    sub->add_option("FILE", options.files,
                    "Recordings of one timeline: paths, @LIST files, directories, - for standard "
                    "input")
        ->required();
    sub->add_option("--channels", options.channels, "Channels: all, or a list like 1,3-5")
        ->capture_default_str();
    sub->add_option("--start", options.start, "Start of the window");
    sub->add_option("--end", options.end, "End of the window");
    sub->add_option("--format", options.format, "csv, tsv, txt, mseed or sac")
        ->transform(choiceOf<ExportFormat>({{"csv", ExportFormat::csv},
                                            {"tsv", ExportFormat::tsv},
                                            {"txt", ExportFormat::txt},
                                            {"mseed", ExportFormat::mseed},
                                            {"sac", ExportFormat::sac}}));
    sub->add_option("--time", options.time, "Time column: iso, seconds, epoch or none")
        ->transform(choiceOf<TimeColumn>({{"iso", TimeColumn::iso},
                                          {"seconds", TimeColumn::seconds},
                                          {"epoch", TimeColumn::epoch},
                                          {"none", TimeColumn::none}}));
    sub->add_option("--gaps", options.gaps, "mark, split or fill")
        ->transform(choiceOf<GapMode>(
            {{"mark", GapMode::mark}, {"split", GapMode::split}, {"fill", GapMode::fill}}));
    sub->add_option("-o,--output", options.output, "Output file, - for standard output");
    sub->add_option("--output-pattern", options.outputPattern,
                    "Names of several outputs, with {channel}, {segment} and {start}, and "
                    "{code} for sac");
    sub->add_option("--heading", options.heading, "Heading line of txt files");
    sub->add_option("--fill-value", options.fillValue,
                    "With --gaps fill: the value of every missing sample (default: empty cells)")
        ->transform(decimal(true))
        ->check(CLI::Range(-32768, 32767));
    sub->add_flag("--salvage", options.salvage, "Go on past damaged blocks");
    sub->add_flag_callback(
        "--progress", [&options] { options.progress = true; },
        "Show a progress line on standard error (the default when it is a terminal)");
    sub->add_flag_callback(
        "--no-progress", [&options] { options.progress = false; }, "Show no progress line");
    sub->add_option("--threads", options.threads,
                    "Threads that decode and format blocks (0: the machine's)")
        ->transform(decimal(false));
    sub->add_option("--encoding", options.encoding,
                    "miniSEED data encoding: steim2 (the default), steim1, int16 or int32")
        ->transform(choiceOf<RecordEncoding>({{"steim2", RecordEncoding::steim2},
                                              {"steim1", RecordEncoding::steim1},
                                              {"int16", RecordEncoding::int16},
                                              {"int32", RecordEncoding::int32}}));
    sub->add_option("--record-length", options.recordLength,
                    "miniSEED record length: a power of two from 256 to 65536 (default 4096)")
        ->transform(decimal(true));
    sub->add_option("--network", options.network, "Network code of mseed and sac (default XX)");
    sub->add_option("--station", options.station, "Station code of mseed and sac (default STA)");
    sub->add_option("--location", options.location,
                    "Location code of mseed and sac (default none)");
    sub->add_option("--channel-codes", options.channelCodes,
                    "Channel codes of mseed and sac, one per selected channel: C1,C2,...");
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
        if (arg == "--") {
            kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (i > 0 && command == nullptr) {
            const auto named = app.get_subcommands(
                [&arg](const CLI::App* candidate) { return candidate->get_name() == arg; });
            command = named.empty() ? nullptr : named.front();
        }
        const CLI::Option* option =
            command != nullptr && arg.size() > 3 && arg.starts_with("--") && arg.ends_with("=")
                ? command->get_option_no_throw(arg.substr(0, arg.size() - 1))
                : nullptr;
        if (option != nullptr && option->get_items_expected_max() > 0) {
            kept.push_back(arg.substr(0, arg.size() - 1));
            kept.emplace_back();
        } else {
            kept.push_back(arg);
        }
    }
    return kept;
}

}  // namespace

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
    const auto named = [&](const CLI::App* command) { return command->get_name() == argv[1]; };
    if (argc > 1 && argv[1][0] != '-' && std::none_of(commands.begin(), commands.end(), named)) {
        std::fprintf(stderr,
                     "rectool: no command '%s': the commands are info, view and export\n"
                     "Run 'rectool --help' for the options.\n",
                     argv[1]);
        return 1;
    }
    const std::vector<std::string> args = keepingEmptyValues(app, argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args) {
        pointers.push_back(arg.c_str());
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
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
    const CLI::App* chosen = app.get_subcommands().front();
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
    return exportOptions;
}

}  // namespace rectool
