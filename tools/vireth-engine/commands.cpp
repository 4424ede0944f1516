/*
 * Turns a list of arguments into one run of one subcommand and an exit code. A table pairs each
 * subcommand's name and help text with a function that adds its options to the parser and hands
 * back a callable. Every entry is defined before the parse, since the parser has to know all the
 * names, but only the callable of the chosen subcommand runs, and only after the parse has filled
 * in its arguments. A parse that fails is told in one line on standard error, which the helpers in
 * the unnamed namespace put together.
 */
#include "commands.h"

#include <iostream>
#include <map>

#include "engine/core/version.h"

namespace vireth::tool {

// Each subcommand lives in a file of its own and is listed here.
CommandRun define_download_command(CLI::App& command);
CommandRun define_extract_command(CLI::App& command);
CommandRun define_install_client_command(CLI::App& command);
CommandRun define_install_runtime_command(CLI::App& command);
CommandRun define_verify_command(CLI::App& command);
CommandRun define_repair_command(CLI::App& command);
CommandRun define_publish_command(CLI::App& command);

CommandRun define_checks_command(CLI::App& command);
CommandRun define_find_game_command(CLI::App& command);
CommandRun define_run_batch_command(CLI::App& command);
CommandRun define_cleanup_command(CLI::App& command);
CommandRun define_launch_command(CLI::App& command);

namespace {

// One row of the table: what the parser shows for a subcommand, and the function that sets it up.
// The texts are plain pointers, so they have to be string literals or otherwise outlive the table.
struct Subcommand {
    const char* name;
    const char* description;
    CommandDefinition define;
};

// In the order the help lists them.
const Subcommand SUBCOMMANDS[] = {
    {"checks", "Run the four requirement checks as the installer does; one line each",
     define_checks_command},
    {"find-game", "Print the executable that \"Launch Game\" would start",
     define_find_game_command},
    {"run-batch", "Run an installer batch file as the installer does (silently, in its folder)",
     define_run_batch_command},
    {"cleanup", "Remove the installer's temporary files as closing the window does",
     define_cleanup_command},
    {"launch", "Start the game as \"Launch Game\" does", define_launch_command},
    {"download", "Download one file as the installer does", define_download_command},
    {"extract", "Extract a ZIP archive with the installer's safety checks", define_extract_command},
    {"install-client", "Download the game client and install it into the game folder",
     define_install_client_command},
    {"install-runtime", "Install the VC++ or DirectX runtime as the installer does",
     define_install_runtime_command},
    {"verify", "Check every file of the installed client against its record",
     define_verify_command},
    {"repair", "Fetch again only the missing or damaged files of the installed client",
     define_repair_command},
    {"publish", "Write and sign the release manifest of the operator's archives",
     define_publish_command},
};

const char* const DESCRIPTION =
    "vireth-engine runs the installer's engine operations one at a time, for support staff, "
    "scripts and benchmarks.";

const char* const FOOTER =
    "Run 'vireth-engine SUBCOMMAND --help' for a subcommand's arguments.\n"
    "Exit codes: 0 success, 1 failure, 2 usage error.\n"
    "On a terminal, the long subcommands show a progress line on standard error.";

// The subcommand the parse had reached, as the user would type it.
std::string command_words(const CLI::App& app) {
    std::string words = app.get_name();
    // Without an argument, get_subcommands() gives the subcommands the parse met, not those
    // defined, so the loop follows the path the user typed and stops at the deepest one. A
    // download with DEST missing gives "vireth-engine download"; a misspelt first word gives just
    // "vireth-engine".
    for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
        command = command->get_subcommands().front();
        words += ' ' + command->get_name();
    }
    return words;
}

// CLI11 words some errors over several lines; a script reading the error wants one.
std::string one_line(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            // A run of line breaks becomes a single space and leading ones vanish: "a\n\nb" turns
            // into "a b".
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else {
            line += c;
        }
    }
    // A text that ends in a line break has gained a space at its end, which would show before
    // whatever the caller appends.
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

// What was wrong, for one line. Without a subcommand CLI11 says only that one is required, even
// when the first word is a misspelt one.
std::string what_was_wrong(const CLI::App& app, const CLI::ParseError& error) {
    // Words the parser could not place stay in remaining(), so "downlod URL" is reported as
    // "unknown subcommand or option: downlod". Once a subcommand was recognised, CLI11's own
    // message is the more exact one and is used instead.
    if (app.get_subcommands().empty() && !app.remaining().empty()) {
        return "unknown subcommand or option: " + app.remaining().front();
    }
    return one_line(error.what());
}

}  // namespace

int run_command_line(const std::vector<std::string>& arguments) {
    CLI::App app{DESCRIPTION, "vireth-engine"};
    app.footer(FOOTER);
    app.set_version_flag("--version", std::string("vireth-engine ") + INSTALLER_VERSION);
    // Exactly one subcommand: with none or with two the parse throws, which is what lets the last
    // line of this function take the front of the list unchecked.
    app.require_subcommand(1);
    // Keyed by the parser's own object for each subcommand. Those objects belong to app and keep
    // their address while it lives, so the pointer the parse reports is the one stored here.
    std::map<const CLI::App*, CommandRun> runs;
    for (const Subcommand& subcommand : SUBCOMMANDS) {
        CLI::App* command = app.add_subcommand(subcommand.name, subcommand.description);
        runs[command] = subcommand.define(*command);
    }
    // CLI11 takes the arguments last first, without the program's name.
    std::vector<std::string> remaining(arguments.rbegin(), arguments.rend());
    // In the reversed list the program's name is at the back: {"vireth-engine", "extract",
    // "a.zip", "out"} becomes {"out", "a.zip", "extract"}. The test covers an empty argument list,
    // on which pop_back() would be undefined.
    if (!remaining.empty()) {
        remaining.pop_back();
    }
    try {
        app.parse(remaining);
    } catch (const CLI::ParseError& error) {
        // CLI11 also ends a parse by exception when help or the version was asked for, with the
        // exit code of a success; those must not be reported as errors.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            return app.exit(error);  // --help: the usage, on standard output
        }
        const std::string words = command_words(app);
        std::cerr << words << ": " << what_was_wrong(app, error) << " (see '" << words
                  << " --help')\n";
        // CLI11 has a different code for each kind of error; all of them become 2 here, as the
        // help text promises.
        return 2;
    }
    return runs.at(app.get_subcommands().front())();
}

}  // namespace vireth::tool
