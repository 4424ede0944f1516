// vireth-engine install-client URL BASEDIR [--sha256 HEX] [--log-dir DIR]: downloads the client
// archive, unpacks it into a staging folder, verifies main.exe there, moves the client into
// BASEDIR and deletes the archive. A failure or Ctrl-C leaves BASEDIR as it was.

#include <filesystem>
#include <iostream>

#include "command_line.h"
#include "engine/client_setup.h"
#include "engine/logger.h"
#include "engine/utf8.h"
#include "interrupt.h"

namespace vireth::tool {

int run_install_client_command(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--sha256", "--log-dir"}, 2);
    open_log(parsed);
    const std::filesystem::path base_dir =
        std::filesystem::absolute(utf8_to_path(parsed.positional[1]));
    const Outcome outcome =
        client_setup::install_client(parsed.positional[0], base_dir, {}, {},
                                     parsed.option("--sha256").value_or(""), stop_on_interrupt());
    if (interrupted()) {
        client_setup::cleanup_client_zip(base_dir);  // the partial archive of a stopped download
    }
    std::cout << "result: " << bool_text(outcome.success) << '\n';
    if (!outcome.success) {
        std::cout << "error: " << outcome.error << '\n';
    }
    return outcome.success ? 0 : 1;
}

}  // namespace vireth::tool
