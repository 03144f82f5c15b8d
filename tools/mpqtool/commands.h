// mpqtool's commands: each takes the arguments after the command's name and returns the exit
// status. The one table of them, with their usage lines, is in mpqtool.cpp.
#pragma once

#include <string>
#include <vector>

namespace tools {

using Arguments = std::vector<std::string>;

constexpr int kUsageError = 2;

// Archives: read_commands.cpp, inspect_commands.cpp, update_commands.cpp.
int runList(const Arguments& args);
int runExtract(const Arguments& args);
int runExtractAll(const Arguments& args);
int runVerify(const Arguments& args);
int runInfo(const Arguments& args);
int runAdd(const Arguments& args);
int runDelete(const Arguments& args);
int runCompact(const Arguments& args);
// Themes: theme_commands.cpp, theme_from_game_command.cpp, preview_command.cpp,
// make_samples_command.cpp.
int runCreate(const Arguments& args);
int runCheckTheme(const Arguments& args);
int runDiff(const Arguments& args);
int runThemeFromGame(const Arguments& args);
int runPreview(const Arguments& args);
int runMakeSamples(const Arguments& args);

// For crash tests of the commands that write archives: TP_FAULT_AT=N makes the N-th file
// operation fail (TP_FAULT_MODE=fail) or end the process there (kill).
void installFaultFromEnvironment();

}  // namespace tools
