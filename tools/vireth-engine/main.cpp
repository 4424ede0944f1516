// vireth-engine: the installer's engine operations from the command line, for support staff,
// scripts and benchmarks.

#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"

namespace {

void print_usage() {
    std::cerr << "usage: vireth-engine COMMAND ARGUMENTS [--log-dir DIR]\n";
    for (const auto& command : vireth::tool::all_commands()) {
        std::cerr << "  vireth-engine " << command.name << ' ' << command.usage << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        print_usage();
        return 2;
    }
    const std::string name = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    for (const auto& command : vireth::tool::all_commands()) {
        if (name == command.name) {
            try {
                return command.run(arguments);
            } catch (const vireth::tool::UsageError& error) {
                std::cerr << "vireth-engine " << name << ": " << error.what() << '\n';
                print_usage();
                return 2;
            }
        }
    }
    print_usage();
    return 2;
}
