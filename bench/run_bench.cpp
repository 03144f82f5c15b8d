// Run benchmark (Windows, under Wine): what a player waits for against the archive work.
// (a) The real ThemePatcher.exe in a fresh run folder: the time from the click on
//     "开始修改" until the box "地修修改完成！" is up, for a first and a second run in the
//     same window (the log then holds twice as much), with and without the 500 ms pause.
// (b) The same archive work through the same SFmpq.dll from this plain program, which
//     logs nothing: the 84 members unpacked, then the update sequence, twice on one archive.
//     It runs in a new process each repetition, as the program does, so that neither has
//     loaded anything before its first run.
// (c) The ratio (a without the pause) / (b). Medians over the repetitions.
//   run_bench SAMPLES [REPETITIONS]
// SAMPLES holds kelmo.mpq and War3Patch.mpq (mpqtool make-samples); it is only read.
// ThemePatcher.exe, SFmpq.dll and Skin.dll are taken from this program's own folder.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/figures.h"
#include "engine/patch_archive_updater.h"
#include "engine/replacement_list.h"
#include "engine/result_check.h"
#include "engine/source_extractor.h"
#include "extlib/extlib.h"
#include "toolkit/files.h"
#include "toolkit/wide_text.h"

namespace {

using bench::median;
using bench::nowMs;

const int kRuns = 2;  // first and second run in the same window
const double kPauseMs = 500;
const DWORD kSettleMs = 2000;

// The copy is flushed to the disk before anything is timed: a player's archives have sat
// on the disk for a while, and the first flush of a run should not write a fresh copy.
bool copyInto(const Text& fromFolder, const Text& toFolder, const char* name,
              const char* asName = nullptr) {
    const Text to = joinTexts(toFolder, "\\", asName != nullptr ? asName : name);
    if (!CopyFileA(joinTexts(fromFolder, "\\", name).c_str(), to.c_str(), FALSE)) return false;
    HANDLE file = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

bool writeWhole(const Text& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// A window of the process with the class, shown. FindWindowEx filters by class in one Wine
// server call; asking every top-level window for its class and process costs the server
// dozens of calls per poll, and the program under test waits behind them.
HWND findVisible(DWORD process, const char* className) {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, className, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

// Each poll is a few Wine server calls that the program under test waits behind, so not
// too often: a figure is late by half the interval on average (under 0.5 % of a run).
HWND waitForVisible(DWORD process, const char* className, DWORD limitMs) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs) {
        if (HWND found = findVisible(process, className)) return found;
        Sleep(5);
    }
    return nullptr;
}

Text windowText(HWND window) {
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    Text text(static_cast<size_t>(length) + 1, '\0');
    length = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

struct Figures {
    double clickToBox[kRuns] = {};  // ms, pause included
    double extract[kRuns] = {};
    double update[kRuns] = {};
    double readBack[kRuns] = {};  // not part of the plain work: what the program adds
    size_t logBytes[kRuns] = {};
};

// (a): two clicks in one window of the real program; false with a reason printed.
bool timeProgram(const Text& samples, const Text& work, Figures* figures) {
    const Text runFolderText = joinTexts(work, "\\program");
    const Text game = joinTexts(work, "\\game");
    deleteFolderTree(runFolderText);
    deleteFolderTree(game);
    createFolder(runFolderText);
    createFolder(game);
    const Text self = runFolder();
    for (const char* name : {"ThemePatcher.exe", "SFmpq.dll", "Skin.dll"}) {
        if (!copyInto(self, runFolderText, name)) {
            std::printf("cannot copy %s beside the benchmark\n", name);
            return false;
        }
    }
    // The backup that "浏览" made when the player chose the folder: without it the first run
    // would copy the whole archive before its own work.
    if (!copyInto(samples, runFolderText, "kelmo.mpq") ||
        !copyInto(samples, game, "War3Patch.mpq") ||
        !copyInto(samples, game, "War3Patch.mpq", "War3Patch.mpq.kelmo") ||
        !writeWhole(joinTexts(runFolderText, "\\KelmoCon.inf"),
                    joinTexts("[Path]\r\nPath=", game, "\r\n"))) {
        std::printf("cannot prepare the program's folders in %s\n", work.c_str());
        return false;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Text commandLine = joinTexts("\"", runFolderText, "\\ThemePatcher.exe\"");
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        runFolderText.c_str(), &startup, &info)) {
        std::printf("cannot start ThemePatcher.exe\n");
        return false;
    }
    bool ok = true;
    HWND window = waitForVisible(info.dwProcessId, "ThemePatcherWindow", 20000);
    if (window == nullptr) ok = false;
    if (ok) WaitForInputIdle(info.hProcess, 5000);
    // A player clicks seconds after the start, not while the program is still settling
    // (Wine finishes a new process's start-up well after its window shows).
    if (ok) Sleep(kSettleMs);
    const Text temp = joinTexts(runFolderText, "\\temp");
    for (int run = 0; ok && run < kRuns; ++run) {
        const double start = nowMs();
        PostMessageA(GetDlgItem(window, startButton), BM_CLICK, 0, 0);
        HWND box = waitForVisible(info.dwProcessId, "#32770", 300000);
        figures->clickToBox[run] = nowMs() - start;
        if (box == nullptr || windowText(GetDlgItem(box, 0xFFFF)) != "地修修改完成！") {
            std::printf("run %d: no completion box\n", run + 1);
            ok = false;
            break;
        }
        const Text log = windowText(GetDlgItem(window, logBox));
        figures->logBytes[run] = log.size();
        if (log.find("->>失败!") != Text::npos) {
            std::printf("run %d: a step failed; the log:\n%s\n", run + 1, log.c_str());
            ok = false;
        }
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 1000 && pathExists(temp); ++i) Sleep(10);
    }
    if (window != nullptr) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (WaitForSingleObject(info.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    deleteFolderTree(runFolderText);
    deleteFolderTree(game);
    return ok;
}

class NoLog final : public ActivityLog {
  public:
    void append(const Text&) override {}
};

const char kPlainFlag[] = "--plain";
const char kPlainFigures[] = "plain-figures.txt";

// (b), in a process of its own: the same two runs' archive work through SFmpq.dll, with
// FOLDER as the run folder (kelmo.mpq, and game\War3Patch.mpq). Like the program, it
// loads everything it needs for the first time at its first run. The four figures go to
// FOLDER\plain-figures.txt; the exit code is 0 when every step succeeded.
int plainWork(const Text& folder) {
    if (!SetCurrentDirectoryA(folder.c_str())) return 1;
    const std::wstring patch = wideFromText(joinTexts(folder, "\\game\\War3Patch.mpq"));
    bool ok = true;
    NoLog log;
    double figures[kRuns][3] = {};
    for (int run = 0; run < kRuns; ++run) {
        ReplacementList list;
        const double start = nowMs();
        buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
        beginExtraction(L"kelmo.mpq", log);
        Staging staging("temp\\");
        const Extraction extraction = extractMembers(L"kelmo.mpq", list.sourceNames, staging, log);
        ok = extraction.succeeded() && ok;
        const double extracted = nowMs();
        ok = updatePatchArchive(list.sourceNames, "temp\\", patch, list.targetNames, log) && ok;
        const double updated = nowMs();
        // Timed apart: the program reads the result back, the plain work does not.
        Text mismatch;
        ok = readBackMatches(patch, list.targetNames, extraction.members, &mismatch) && ok;
        figures[run][0] = extracted - start;
        figures[run][1] = updated - extracted;
        figures[run][2] = nowMs() - updated;
        staging.removeWhatWasMade();
    }
    extlib::releaseLibraries();
    FILE* out = std::fopen(kPlainFigures, "w");
    if (out == nullptr) return 1;
    for (const double* run : figures) std::fprintf(out, "%f %f %f\n", run[0], run[1], run[2]);
    std::fclose(out);
    return ok ? 0 : 1;
}

// (b), as the parent sees it: a fresh folder, then the plain work in a new process.
bool timePlain(const Text& samples, const Text& work, Figures* figures) {
    const Text folder = joinTexts(work, "\\plain");
    deleteFolderTree(folder);
    createFolder(folder);
    const Text game = joinTexts(folder, "\\game");
    createFolder(game);
    if (!copyInto(samples, folder, "kelmo.mpq") || !copyInto(samples, game, "War3Patch.mpq")) {
        std::printf("cannot prepare %s\n", folder.c_str());
        return false;
    }
    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    Text commandLine = joinTexts("\"", self, "\" ", kPlainFlag, " \"", folder, "\"");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        std::printf("cannot start the plain work\n");
        return false;
    }
    DWORD code = 1;
    if (WaitForSingleObject(info.hProcess, 300000) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 5000);
    }
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    bool ok = code == 0;
    FILE* in = std::fopen(joinTexts(folder, "\\", kPlainFigures).c_str(), "r");
    for (int run = 0; ok && run < kRuns; ++run) {
        ok = in != nullptr && std::fscanf(in, "%lf %lf %lf", &figures->extract[run],
                                          &figures->update[run], &figures->readBack[run]) == 3;
    }
    if (in != nullptr) std::fclose(in);
    deleteFolderTree(folder);
    if (!ok) std::printf("the plain archive work failed\n");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kPlainFlag) == 0) return plainWork(argv[2]);
    if (argc < 2) {
        std::printf("usage: run_bench SAMPLES [REPETITIONS]\n");
        return 2;
    }
    // Absolute: the plain work and the program each run in a folder of their own.
    char full[MAX_PATH] = "";
    if (GetFullPathNameA(argv[1], MAX_PATH, full, nullptr) == 0) return 2;
    const Text samples = full;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!pathExists(joinTexts(samples, "\\War3Patch.mpq")) ||
        !pathExists(joinTexts(samples, "\\kelmo.mpq"))) {
        std::printf("%s holds no kelmo.mpq and War3Patch.mpq\n", samples.c_str());
        return 2;
    }
    const Text work = joinTexts(samples, "\\..\\run-bench-work");
    deleteFolderTree(work);
    createFolder(work);

    std::vector<double> program[kRuns], work_[kRuns], extract[kRuns], update[kRuns], paired[kRuns];
    size_t logBytes[kRuns] = {};
    for (int rep = 0; rep < repetitions; ++rep) {
        Figures figures;
        // Alternated, so both see the same machine load and file cache.
        if (!timeProgram(samples, work, &figures) || !timePlain(samples, work, &figures)) return 1;
        for (int run = 0; run < kRuns; ++run) {
            program[run].push_back(figures.clickToBox[run]);
            work_[run].push_back(figures.extract[run] + figures.update[run]);
            extract[run].push_back(figures.extract[run]);
            update[run].push_back(figures.update[run]);
            paired[run].push_back((figures.clickToBox[run] - kPauseMs) /
                                  (figures.extract[run] + figures.update[run]));
            logBytes[run] = figures.logBytes[run];
            std::printf(
                "rep %d run %d: program %.0f ms (%.0f without the pause), plain %.0f ms "
                "(unpack %.0f, update %.0f; the program's read-back alone %.0f)\n",
                rep + 1, run + 1, figures.clickToBox[run], figures.clickToBox[run] - kPauseMs,
                figures.extract[run] + figures.update[run], figures.extract[run],
                figures.update[run], figures.readBack[run]);
            std::fflush(stdout);
        }
    }
    deleteFolderTree(work);

    std::printf("\nmedians of %d repetitions\n", repetitions);
    std::printf("%-7s %10s %10s %10s %10s %10s %8s %8s %8s\n", "run", "log bytes", "click-box",
                "-500 ms", "plain", "(update)", "ratio", "ratio+", "paired");
    for (int run = 0; run < kRuns; ++run) {
        const double total = median(program[run]);
        const double plain = median(work_[run]);
        std::printf("%-7s %10zu %10.0f %10.0f %10.0f %10.0f %8.2f %8.2f %8.2f\n",
                    run == 0 ? "first" : "second", logBytes[run], total, total - kPauseMs, plain,
                    median(update[run]), plain > 0 ? (total - kPauseMs) / plain : 0,
                    plain > 0 ? total / plain : 0, median(paired[run]));
    }
    std::printf(
        "ratio: (click to box - 500 ms) / plain, of the medians; ratio+: with the pause;\n"
        "paired: the median of each repetition's own ratio (the load of a shared\n"
        "machine shifts both halves of a repetition alike)\n");
    return 0;
}
