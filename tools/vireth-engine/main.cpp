// vireth-engine: the installer's engine operations from the command line, for support staff,
// scripts and benchmarks.

#include "commands.h"
#include "platform/platform.h"

int main() {
    // The platform's argument list is UTF-8 on every system; Windows' argv is in the ANSI code
    // page, which cannot hold every folder name.
    return vireth::tool::run_command_line(vireth::platform::process_arguments());
}
