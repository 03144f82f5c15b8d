// The updating commands of mpqtool: add, delete, compact, with the flags the patcher uses.
//
// For crash tests the tool obeys TP_FAULT_AT=N (the N-th file operation of the update) and
// TP_FAULT_MODE=fail|kill: that operation fails as a full disk would, or the process ends on
// the spot, as in a power cut. The library itself never looks at the environment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "contract/outside_libraries.h"
#include "mpq/update/platform_file.h"
#include "mpq/update/update_session.h"
#include "tools/mpqtool/commands.h"

namespace tools {
namespace {

constexpr int kKilledStatus = 99;

}  // namespace

void installFaultFromEnvironment() {
    const char* at = std::getenv("TP_FAULT_AT");
    if (!at || !*at) return;
    const long n = std::strtol(at, nullptr, 10);
    const char* mode = std::getenv("TP_FAULT_MODE");
    const bool kill = mode && !std::strcmp(mode, "kill");
    static long count = 0;
    mpq::setFaultHook([n, kill](const char*) {
        if (++count != n) return false;
        if (kill) {
            std::fflush(nullptr);
#ifdef _WIN32
            TerminateProcess(GetCurrentProcess(), kKilledStatus);
#endif
            _exit(kKilledStatus);
        }
        return true;
    });
}

namespace {

int report(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "mpqtool: %s: %s\n", what.c_str(), error.c_str());
    return 1;
}

std::unique_ptr<mpq::UpdateSession> openForUpdate(const std::string& path, std::string* error) {
    installFaultFromEnvironment();
    return mpq::UpdateSession::open(path, contract::kOpenForUpdate, error);
}

}  // namespace

int runAdd(const std::vector<std::string>& args) {
    std::string error;
    auto s = openForUpdate(args[0], &error);
    if (!s) return report(args[0], error);
    if (!s->addFile(args[1], args[2], contract::kAddFlags, contract::kCompressionDeflate,
                    contract::kDeflateLevel, &error))
        return report(args[2], error);
    if (!s->close(&error)) return report(args[0], error);
    return 0;
}

int runDelete(const std::vector<std::string>& args) {
    std::string error;
    auto s = openForUpdate(args[0], &error);
    if (!s) return report(args[0], error);
    if (!s->deleteFile(args[1], 0, &error)) return report(args[1], error);
    if (!s->close(&error)) return report(args[0], error);
    return 0;
}

int runCompact(const std::vector<std::string>& args) {
    std::string error;
    auto s = openForUpdate(args[0], &error);
    if (!s) return report(args[0], error);
    if (!s->compact(&error) || !s->close(&error)) return report(args[0], error);
    return 0;
}

}  // namespace tools
