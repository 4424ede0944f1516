// vireth-engine download URL DEST [--sha256 HEX] [--timeout S] [--log-dir DIR]

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "engine/downloader.h"
#include "engine/utf8.h"
#include "interrupt.h"
#include "progress_report.h"

namespace vireth::tool {

int run_download(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed =
        parse_arguments(arguments, {"--sha256", "--timeout", "--log-dir"}, 2);
    const int timeout = seconds_option(parsed, "--timeout").value_or(DEFAULT_TIMEOUT_SECONDS);
    open_log(parsed);
    const std::filesystem::path dest =
        std::filesystem::absolute(utf8_to_path(parsed.positional[1]));
    ProgressReport report;
    const bool result =
        download_file(parsed.positional[0], dest, report.callback(), DEFAULT_CHUNK_SIZE, timeout,
                      parsed.option("--sha256").value_or(""), stop_on_interrupt());
    if (interrupted()) {
        std::error_code ignored;
        std::filesystem::remove(dest, ignored);  // half a file is of no use to anyone
    }
    return report.finish(result);
}

}  // namespace vireth::tool
