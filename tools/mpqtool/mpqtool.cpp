// mpqtool: a small command-line program over the MPQ library, for theme makers and tests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mpqtool/commands.h"

namespace tools {
namespace {

// One row of the dispatch table. main matches `name` against argv[1], checks the argument count,
// then calls `run` with the remaining words.
struct Command {
    const char* name;
    const char* arguments;  // shown in the usage text, e.g. "ARCHIVE NAME OUTFILE"
    const char* summary;
    // Its return value becomes the process exit status.
    int (*run)(const Arguments& arguments);
    // How many arguments it takes; outside this range the usage line is printed instead.
    size_t minArguments;
    size_t maxArguments;
};

// Every command, in the order the usage text lists them.
const Command kCommands[] = {
    {"add", "ARCHIVE LOCALFILE NAME",
     "stores a file as member NAME (deflate, encrypted), replacing one of that name", runAdd, 3, 3},
    {"check-theme", "ARCHIVE|DIR",
     "checks each file a run extracts as the game reads it: models and textures", runCheckTheme, 1,
     1},
    {"compact", "ARCHIVE", "rewrites the archive without free space", runCompact, 1, 1},
    {"create", "ARCHIVE DIR [--force]",
     "stores every file under DIR as a member, as the patcher stores files", runCreate, 2, 3},
    {"delete", "ARCHIVE NAME", "deletes a member", runDelete, 2, 2},
    {"diff", "A B", "members only in A, only in B, and with other content", runDiff, 2, 2},
    {"extract", "ARCHIVE NAME OUTFILE", "writes one member to a file", runExtract, 3, 3},
    {"extract-all", "ARCHIVE DIR", "writes every listed member under a folder", runExtractAll, 2,
     2},
    {"info", "ARCHIVE", "where the archive starts, its tables, members and slack", runInfo, 1, 1},
    {"list", "[-l] ARCHIVE",
     "prints the name of every member, one a line; -l adds sizes, flags and method", runList, 1, 2},
    {"make-samples", "DIR SEED [--size MB] [--count N]",
     "writes kelmo.mpq, a synthetic War3Patch.mpq and the theme folder DIR/theme, the same for "
     "the same seed",
     runMakeSamples, 2, 6},
    {"preview", "THEME OUT.png",
     "draws the theme's textures and models (a folder or an archive), crossing out what fails "
     "the check",
     runPreview, 2, 2},
    {"theme-from-game", "GAMEFOLDER DIR",
     "writes the game's own files for every name of a theme into DIR, to start a theme from",
     runThemeFromGame, 2, 2},
    {"verify", "ARCHIVE", "reads every member and prints a summary", runVerify, 1, 1},
};

// Writes the heading, then each command's name, arguments and summary in table order, to stdout or
// stderr as main chooses.
void printUsage(FILE* to) {
    std::fprintf(to, "usage: mpqtool COMMAND ARGUMENTS\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  mpqtool %s %s\n      %s\n", c.name, c.arguments, c.summary);
}

}  // namespace
}  // namespace tools

// With no command, usage goes to stderr and the exit is kUsageError. "help" and "--help" print it
// to stdout and exit 0. Commands match by exact name, and the first match runs. The count is
// checked before `run`, so a command can index its arguments up to minArguments - 1 unchecked. An
// unknown name prints a message and the usage, then exits kUsageError.
int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help")) {
        tools::printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? tools::kUsageError : 0;
    }
    for (const tools::Command& c : tools::kCommands) {
        if (std::strcmp(c.name, argv[1]) != 0) continue;
        // Drops the program and command words. "mpqtool extract a.mpq x out" gives three
        // arguments, within extract's 3..3.
        const tools::Arguments arguments(argv + 2, argv + argc);
        if (arguments.size() < c.minArguments || arguments.size() > c.maxArguments) {
            std::fprintf(stderr, "usage: mpqtool %s %s\n", c.name, c.arguments);
            return tools::kUsageError;
        }
        return c.run(arguments);
    }
    std::fprintf(stderr, "mpqtool: unknown command \"%s\"\n", argv[1]);
    tools::printUsage(stderr);
    return tools::kUsageError;
}
