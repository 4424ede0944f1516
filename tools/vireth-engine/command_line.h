#pragma once
// Argument parsing shared by the vireth-engine subcommands.

#include <filesystem>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/config_loader.h"

namespace vireth::tool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParsedArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // "--timeout" -> "30"

    std::optional<std::string> option(const std::string& name) const;
};

// Splits arguments into positional ones and "--name VALUE" options. Throws UsageError for an
// option not in `known_options`, an option without its value, or a wrong positional count.
ParsedArguments parse_arguments(const std::vector<std::string>& arguments,
                                const std::set<std::string>& known_options,
                                std::size_t positional_count);

// The option `name` as a positive whole number of seconds; nullopt when it is not given.
// Throws UsageError for anything else.
std::optional<int> seconds_option(const ParsedArguments& parsed, const std::string& name);

// config.json of `base_dir` over the defaults; nothing when the file is unusable, after saying
// why on standard error as "vireth-engine COMMAND: reason".
std::optional<ConfigMap> load_base_config(const std::filesystem::path& base_dir,
                                          const std::string& command);

// Opens the installer log in --log-dir DIR when given; otherwise the log stays silent.
void open_log(const ParsedArguments& parsed);

}  // namespace vireth::tool
