#include "command_line.h"

#include <iostream>

#include "engine/logger.h"
#include "engine/utf8.h"

namespace vireth::tool {

std::optional<std::string> ParsedArguments::option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end()) {
        return std::nullopt;
    }
    return found->second;
}

ParsedArguments parse_arguments(const std::vector<std::string>& arguments,
                                const std::set<std::string>& known_options,
                                std::size_t positional_count) {
    ParsedArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--", 0) == 0) {
            if (!known_options.count(argument)) {
                throw UsageError("unknown option " + argument);
            }
            if (i + 1 >= arguments.size()) {
                throw UsageError(argument + " needs a value");
            }
            parsed.options[argument] = arguments[++i];
        } else {
            parsed.positional.push_back(argument);
        }
    }
    if (parsed.positional.size() != positional_count) {
        throw UsageError("expected " + std::to_string(positional_count) + " arguments, got " +
                         std::to_string(parsed.positional.size()));
    }
    return parsed;
}

std::optional<int> seconds_option(const ParsedArguments& parsed, const std::string& name) {
    const auto text = parsed.option(name);
    if (!text) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const int seconds = std::stoi(*text, &used);
        if (used == text->size() && seconds > 0) {
            return seconds;
        }
    } catch (const std::exception&) {
        // reported below like any other malformed value
    }
    throw UsageError(name + " needs a positive whole number of seconds");
}

std::optional<ConfigMap> load_base_config(const std::filesystem::path& base_dir,
                                          const std::string& command) {
    try {
        return load_config(base_dir);
    } catch (const ConfigError& error) {
        std::cerr << "vireth-engine " << command << ": " << error.what() << '\n';
        return std::nullopt;
    }
}

void open_log(const ParsedArguments& parsed) {
    if (const auto log_dir = parsed.option("--log-dir")) {
        setup_logging(utf8_to_path(*log_dir));
    }
}

}  // namespace vireth::tool
