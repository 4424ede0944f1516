// vireth-engine verify BASEDIR [--quick] [--log-dir DIR]: reads every file of the installed client
// and compares it with the client's record; prints one line per file that is missing or damaged.
// With --quick, only each file's presence and size, as every start checks them.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "engine/client/client_public.h"
#include "engine/core/utf8.h"
#include "interrupt.h"
#include "progress_line.h"

namespace vireth::tool {

namespace {

struct VerifyArguments {
    std::string base_dir;
    std::string log_dir;
    bool quick = false;
};

// Gives the health found, or nothing when the check could not be completed. The quick path returns
// before a ProgressLine exists, so it draws no progress and takes no interrupt callback.
std::optional<ClientHealth> check(const VerifyArguments& arguments,
                                  const std::filesystem::path& base_dir) {
    if (arguments.quick) {
        return check_installed_client(base_dir);
    }
    ProgressLine line;
    line.begin("Verifying the client", ProgressUnit::BYTES);
    std::optional<ClientHealth> health = verify_installed_client(
        base_dir,
        [&line](const VerifyProgress& progress) {
            // The casts are there because ProgressLine counts in signed 64-bit numbers, the type
            // of its progress callbacks.
            line.update(static_cast<std::int64_t>(progress.bytes_done),
                        static_cast<std::int64_t>(progress.byte_count));
        },
        stop_on_interrupt());
    // Ends the line before the caller prints its findings, so that they start on a fresh line of
    // the terminal; if the check throws, the destructor of line does this instead.
    line.end();
    return health;
}

int run_verify(const VerifyArguments& arguments) {
    open_log(arguments.log_dir);
    const std::filesystem::path base_dir = absolute_path(arguments.base_dir);
    const std::optional<ClientHealth> health = check(arguments, base_dir);
    // An empty result covers both Ctrl-C and a failed check; interrupted() picks the message, and
    // the exit code is 1 for both.
    if (!health) {
        std::cerr << "vireth-engine verify: "
                  << (interrupted() ? "stopped" : "the check failed; the log says why") << '\n';
        return 1;
    }
    // This comes before the list of faults because without a usable record there is nothing to
    // compare files with. A specific record_problem is printed in place of the general message.
    if (!health->recorded) {
        std::cerr << "vireth-engine verify: "
                  << (health->record_problem.empty()
                          ? "no record of an installed client in " + path_to_utf8(base_dir) +
                                " (only a client the installer installed can be verified)"
                          : health->record_problem)
                  << '\n';
        return 1;
    }
    // Faults go to standard output, while progress and errors go to standard error, so a script
    // can read the list by itself.
    for (const FaultyFile& file : health->faulty) {
        std::cout << (file.fault == FileFault::MISSING ? "missing: " : "damaged: ") << file.path
                  << '\n';
    }
    // Exit code 1 is shared with the failures above; what tells a damaged client apart is the
    // lines on standard output.
    return health->whole() ? 0 : 1;
}

}  // namespace

CommandRun define_verify_command(CLI::App& command) {
    command.footer(
        "Reads every file the client's record names and compares its size and CRC-32 with the "
        "record (its SHA-256, for a client installed from a signed release). Exit code 0 when the "
        "client is whole; 1 with one line 'missing: PATH' or "
        "'damaged: PATH' per file otherwise. The player's own files are not looked at. With "
        "--quick, only each file's presence and size are checked, as every start does.");
    // Shared with the returned closure, because parsing fills these fields only after this
    // function has returned.
    auto arguments = std::make_shared<VerifyArguments>();
    add_required_argument(command, "BASEDIR", arguments->base_dir, "the game folder");
    command.add_flag("--quick", arguments->quick,
                     "check only that each recorded file is there with its size (no reading)");
    add_log_dir_option(command, arguments->log_dir);
    return [arguments] { return run_verify(*arguments); };
}

}  // namespace vireth::tool
