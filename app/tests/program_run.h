#pragma once
// The real program as a child process, looked at from outside through its windows: in
// any folder (ProgramProcess), or in a run folder of its own, where ThemePatcher.exe,
// SFmpq.dll and Skin.dll are copied from the test's own folder (ProgramRun).

#include <windows.h>

#include <string>

#include "app/main_window.h"
#include "testing/wide_tree.h"
#include "toolkit/files.h"
#include "toolkit/text.h"
#include "toolkit/wide_text.h"

namespace testing_support {

inline Text tempFolder(const char* name) {
    char base[MAX_PATH] = "";
    GetTempPathA(sizeof base, base);
    static int serial = 0;
    Text folder = joinTexts(base, "tp-app-", std::to_string(GetCurrentProcessId()), "-",
                            std::to_string(++serial), "-", name);
    deleteFolderTree(folder);
    createFolder(folder);
    return folder;
}

inline Text readFileBytes(const Text& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Text();
    Text bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

inline bool writeFileBytes(const Text& path, const Text& bytes) {
    return writeBytesToFile(path, ByteBuffer(bytes.data(), byteLength(bytes)));
}

// WM_GETTEXT is marshalled across processes, unlike GetWindowText on a child control.
inline Text windowText(HWND window) {
    LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    Text text(static_cast<size_t>(length) + 1, '\0');
    length = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

// The same in UTF-16: what the window holds, whatever the system's code page spells.
inline std::wstring wideWindowText(HWND window) {
    LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

inline std::string classOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct WindowSearch {
    DWORD process;
    const char* className;
    HWND found;
};

inline BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && classOf(window) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A top-level window of the process with the class, or null.
inline HWND findTopLevel(DWORD process, const char* className) {
    WindowSearch search{process, className, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The real program started by its UTF-16 path, so any folder will do, and looked at from
// outside through its windows.
class ProgramProcess {
  public:
    ProgramProcess() = default;
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    ~ProgramProcess() { end(); }

    bool start(const std::wstring& exe, const std::wstring& workingFolder) {
        end();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + exe + L"\"";
        started_ = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  workingFolder.c_str(), &startup, &info_) != 0;
        return started_;
    }

    // The main window once it is visible, or null when it is not within the time.
    HWND waitForWindow(DWORD milliseconds = 15000) {
        for (DWORD waited = 0; waited < milliseconds && !hasEnded(); waited += 20) {
            HWND window = findTopLevel(info_.dwProcessId, "ThemePatcherWindow");
            if (window != nullptr && IsWindowVisible(window)) {
                window_ = window;
                return window;
            }
            Sleep(20);
        }
        return nullptr;
    }

    HWND control(ControlId id) const { return GetDlgItem(parentOf(id), id); }
    void click(ControlId id) const { PostMessageW(control(id), BM_CLICK, 0, 0); }

    // The message box the program shows, once it is up, or null within the time.
    HWND waitForBox(DWORD milliseconds = 60000) const {
        for (DWORD waited = 0; waited < milliseconds && !hasEnded(); waited += 20) {
            HWND box = findTopLevel(info_.dwProcessId, "#32770");
            if (box != nullptr && IsWindowVisible(box)) return box;
            Sleep(20);
        }
        return nullptr;
    }

    // The control of the program's thread that has the keyboard focus.
    HWND focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(info_.dwThreadId, &info);
        return info.hwndFocus;
    }

    // Posts a key press (down and up) to a control, as the program's queue would get it.
    void pressKey(HWND target, WPARAM key) const {
        UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
        PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    }

    DWORD id() const { return info_.dwProcessId; }
    HANDLE process() const { return info_.hProcess; }
    bool hasEnded() const {
        return !started_ || WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0;
    }

    // The exit code, or STILL_ACTIVE when it has not ended within the time.
    DWORD waitForExit(DWORD milliseconds = 15000) const {
        DWORD code = STILL_ACTIVE;
        if (started_ && WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0) {
            GetExitCodeProcess(info_.hProcess, &code);
        }
        return code;
    }

    // Ends the program at once, as a crash or a power cut would, and waits until it has.
    // False when the process was still there ten seconds after the kill.
    bool kill() {
        if (started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            return WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0;
        }
        return true;
    }

    // Closes the window as the close box does and waits for the exit code.
    DWORD close() {
        if (window_ != nullptr) PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return waitForExit();
    }

  protected:
    void end() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
        started_ = false;
        window_ = nullptr;
    }

  private:
    HWND parentOf(ControlId id) const {
        if (id == startButton || id == restoreButton || id == logBox || id == bannerPicture)
            return window_;
        return GetDlgItem(window_, bannerPicture);
    }

    bool started_ = false;
    PROCESS_INFORMATION info_{};
    HWND window_ = nullptr;
};

// The program in a fresh run folder of its own.
class ProgramRun : public ProgramProcess {
  public:
    // A fresh run folder holding the program and SFmpq.dll, and Skin.dll unless told
    // otherwise.
    explicit ProgramRun(const char* name, bool withSkin = true) : folder_(tempFolder(name)) {
        Text from = runFolder();
        CopyFileA(joinTexts(from, "\\ThemePatcher.exe").c_str(), program().c_str(), FALSE);
        CopyFileA(joinTexts(from, "\\SFmpq.dll").c_str(),
                  joinTexts(folder_, "\\SFmpq.dll").c_str(), FALSE);
        if (withSkin) {
            CopyFileA(joinTexts(from, "\\Skin.dll").c_str(),
                      joinTexts(folder_, "\\Skin.dll").c_str(), FALSE);
        }
    }
    ~ProgramRun() {
        end();
        test_support::removeTreeWide(folder_);
    }

    const Text& folder() const { return folder_; }
    Text program() const { return joinTexts(folder_, "\\ThemePatcher.exe"); }
    Text settingsPath() const { return joinTexts(folder_, "\\KelmoCon.inf"); }

    // Starts the program, by default with its own folder as working folder.
    bool start(const Text& workingFolder = Text()) {
        const Text& cwd = workingFolder.empty() ? folder_ : workingFolder;
        return ProgramProcess::start(wideFromCodePage(program(), CP_ACP),
                                     wideFromCodePage(cwd, CP_ACP));
    }

  private:
    Text folder_;
};

}  // namespace testing_support
