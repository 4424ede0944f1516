// vireth-engine download URL DEST [--sha256 HEX] [--timeout S] [--log-dir DIR]

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "engine/downloader.h"
#include "engine/utf8.h"
#include "progress_report.h"

namespace vireth::tool {

int run_download(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed =
        parse_arguments(arguments, {"--sha256", "--timeout", "--log-dir"}, 2);
    int timeout = DEFAULT_TIMEOUT_SECONDS;
    if (const auto text = parsed.option("--timeout")) {
        try {
            std::size_t used = 0;
            timeout = std::stoi(*text, &used);
            if (used != text->size() || timeout <= 0) {
                throw std::invalid_argument(*text);
            }
        } catch (const std::exception&) {
            throw UsageError("--timeout needs a positive whole number of seconds");
        }
    }
    open_log(parsed);
    const std::filesystem::path dest =
        std::filesystem::absolute(utf8_to_path(parsed.positional[1]));
    ProgressReport report;
    const bool result =
        download_file(parsed.positional[0], dest, report.callback(), DEFAULT_CHUNK_SIZE, timeout,
                      parsed.option("--sha256").value_or(""));
    return report.finish(result);
}

}  // namespace vireth::tool
