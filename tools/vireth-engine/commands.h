#pragma once

#include <string>
#include <vector>

namespace vireth::tool {

struct Command {
    const char* name;
    const char* usage;                                      // the arguments after the name
    int (*run)(const std::vector<std::string>& arguments);  // exit code
};

// Every subcommand, in the order the help text lists them.
const std::vector<Command>& all_commands();

}  // namespace vireth::tool
