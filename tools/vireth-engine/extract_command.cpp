// vireth-engine extract ZIP DIR [--log-dir DIR]

#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"
#include "engine/downloader.h"
#include "engine/utf8.h"
#include "interrupt.h"
#include "progress_report.h"

namespace vireth::tool {

int run_extract(const std::vector<std::string>& arguments) {
    const ParsedArguments parsed = parse_arguments(arguments, {"--log-dir"}, 2);
    open_log(parsed);
    const auto zip_path = std::filesystem::absolute(utf8_to_path(parsed.positional[0]));
    const auto target_dir = std::filesystem::absolute(utf8_to_path(parsed.positional[1]));
    ProgressReport report;
    return report.finish(extract_zip(zip_path, target_dir, report.callback(), stop_on_interrupt()));
}

}  // namespace vireth::tool
