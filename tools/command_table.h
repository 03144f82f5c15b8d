// mpqtool's commands. Each command lives in the source file of the module it belongs to and
// joins the table with one static registration there:
//
//     static const bool registered = tools::registerCommand(
//         {"compact", "ARCHIVE", "rewrites the archive without free space", runCompact, 1, 1});
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct Command {
    const char* name;
    const char* arguments;  // shown in the usage text, e.g. "ARCHIVE NAME OUTFILE"
    const char* summary;
    // Gets the arguments after the command name; returns the exit status.
    int (*run)(const std::vector<std::string>& arguments);
    // How many arguments it takes; outside this range the usage line is printed instead.
    size_t minArguments;
    size_t maxArguments;
};

constexpr int kUsageError = 2;

bool registerCommand(const Command& command);

// For crash tests of the commands that write archives: TP_FAULT_AT=N makes the N-th file
// operation fail (TP_FAULT_MODE=fail) or end the process there (kill).
void installFaultFromEnvironment();
// The commands, sorted by name.
std::vector<Command> commands();

}  // namespace tools
