#pragma once
// A child process of a test, looked at from outside through its windows; ended and
// released however the test ends.

#include <windows.h>

#include <string>

#include "testing/window_text.h"

namespace test_support {

class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts `commandLine` (in the system's code page) at once.
    explicit ChildProcess(std::string commandLine) { startCommand(commandLine); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(); }

    bool startCommand(std::string commandLine) {
        end();
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &info_) != 0;
        return started_;
    }

    // Starts a program by its UTF-16 path, so any folder will do.
    bool start(const std::wstring& exe, const std::wstring& workingFolder) {
        end();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + exe + L"\"";
        started_ = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                  workingFolder.c_str(), &startup, &info_) != 0;
        return started_;
    }

    bool started() const { return started_; }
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

    // Ends the process at once, as a crash or a power cut would, and waits until it has.
    // False when the process was still there ten seconds after the kill.
    bool kill() {
        if (started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            return WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0;
        }
        return true;
    }

    // The first visible top-level window of the process with the class, once it is up,
    // or null when none is within the time or the process ends first.
    HWND waitForTopLevel(const char* className, DWORD milliseconds) const {
        for (DWORD waited = 0; waited < milliseconds && !hasEnded(); waited += 20) {
            HWND window = findTopLevel(info_.dwProcessId, className);
            if (window != nullptr && IsWindowVisible(window)) return window;
            Sleep(20);
        }
        return nullptr;
    }

    // The message box (class "#32770") the process shows, once it is up, or null.
    HWND waitForBox(DWORD milliseconds = 60000) const {
        return waitForTopLevel("#32770", milliseconds);
    }

    // The control of the process's first thread that has the keyboard focus.
    HWND focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(info_.dwThreadId, &info);
        return info.hwndFocus;
    }

    // Posts a key press (down and up) to a control, as the process's queue would get it.
    void pressKey(HWND target, WPARAM key) const {
        UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
        PostMessageA(target, WM_KEYDOWN, key, 1 | (scan << 16));
        PostMessageA(target, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
    }

  protected:
    // Ends the process if it still runs and releases it.
    void end() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 1);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
        started_ = false;
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

}  // namespace test_support
