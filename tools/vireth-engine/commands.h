#pragma once
// The vireth-engine command line: every subcommand, read with CLI11 and run.

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vireth::tool {

// Runs a subcommand once the parse has filled in its arguments; gives the exit code.
using CommandRun = std::function<int()>;

// Adds a subcommand's arguments and options to `command` and gives what runs it.
using CommandDefinition = CommandRun (*)(CLI::App& command);

// Reads `arguments` (the program name first), runs the subcommand they name and gives the exit
// code: the subcommand's own (0 success, 1 failure), 0 after help was asked for, 2 after a
// usage error, which is told in one line on standard error.
int run_command_line(const std::vector<std::string>& arguments);

}  // namespace vireth::tool
