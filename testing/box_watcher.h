#pragma once
// Message boxes are task-modal and block the test thread, so a second thread finds each
// dialog the test thread opens, records it in the timeline as
// "box: <title>|<text>|<icon>" and closes it with OK. A test may look at the world while
// the box is up through `whileShown`, and may handle other dialogs itself through
// `handle`. A box with Yes and No is recorded with its default button and answered
// through `answerYes` (No when it is not set).

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "testing/timeline.h"
#include "testing/window_text.h"

namespace test_support {

inline BOOL CALLBACK findIconControl(HWND control, LPARAM found) {
    char className[16] = "";
    GetClassNameA(control, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0 ||
        (GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = control;
    return FALSE;
}

// "none", "information", "error", "warning" or "other", from the icon the box's icon
// control shows.
// The system icons are shared handles, the same in every caller of the process.
inline std::string iconOf(HWND box) {
    HWND iconControl = nullptr;
    EnumChildWindows(box, findIconControl, reinterpret_cast<LPARAM>(&iconControl));
    HICON icon = iconControl == nullptr || !IsWindowVisible(iconControl)
                     ? nullptr
                     : reinterpret_cast<HICON>(SendMessageA(iconControl, STM_GETICON, 0, 0));
    if (icon == nullptr) return "none";
    if (icon == LoadIconA(nullptr, IDI_INFORMATION)) return "information";
    if (icon == LoadIconA(nullptr, IDI_ERROR)) return "error";
    if (icon == LoadIconA(nullptr, IDI_WARNING)) return "warning";
    return "other";
}

// For a box with Yes and No: "|default yes" or "|default no", by the button drawn as the
// default one; nothing for any other box.
inline std::string yesNoOf(HWND box) {
    HWND yes = GetDlgItem(box, IDYES);
    HWND no = GetDlgItem(box, IDNO);
    if (yes == nullptr || no == nullptr) return "";
    const bool noIsDefault = (GetWindowLongA(no, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    return noIsDefault ? "|default no" : "|default yes";
}

class BoxWatcher {
  public:
    // Watches the dialogs of the calling thread.
    explicit BoxWatcher(Timeline& timeline) : timeline_(timeline), thread_(GetCurrentThreadId()) {
        watcher_ = std::thread([this] { watch(); });
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    ~BoxWatcher() {
        stop_ = true;
        watcher_.join();
    }

    // Called on the watcher's thread with each box before it is recorded and closed.
    std::function<void(HWND box)> whileShown;
    // When set, takes over every dialog found instead of recording and closing it.
    std::function<void(HWND dialog)> handle;
    // Called on the watcher's thread for a box with Yes and No: true answers Yes.
    std::function<bool(HWND box)> answerYes;

    // Set for the box most recently seen: whether this top-level window of the test
    // was disabled (task-modal), and the box's owner.
    HWND probe = nullptr;
    std::atomic<bool> probeWasDisabled{false};
    std::atomic<HWND> lastOwner{nullptr};

  private:
    void watch() {
        while (!stop_) {
            HWND dialog = nullptr;
            EnumThreadWindows(thread_, findDialog, reinterpret_cast<LPARAM>(&dialog));
            if (dialog == nullptr) {
                Sleep(10);
                continue;
            }
            Sleep(50);  // let the dialog finish setting itself up
            if (handle) {
                handle(dialog);
            } else {
                lastOwner = GetWindow(dialog, GW_OWNER);
                if (probe != nullptr) probeWasDisabled = !IsWindowEnabled(probe);
                if (whileShown) whileShown(dialog);
                const std::string yesNo = yesNoOf(dialog);
                timeline_.add("box: " + windowText(dialog) + "|" +
                              windowText(GetDlgItem(dialog, 0xFFFF)) + "|" + iconOf(dialog) +
                              yesNo);
                WPARAM answer = IDOK;
                if (!yesNo.empty()) answer = answerYes && answerYes(dialog) ? IDYES : IDNO;
                PostMessageA(dialog, WM_COMMAND, answer, 0);
            }
            for (int tries = 0; tries < 500 && IsWindow(dialog); ++tries) Sleep(10);
        }
    }

    static BOOL CALLBACK findDialog(HWND window, LPARAM found) {
        char className[16] = "";
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpA(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    Timeline& timeline_;
    DWORD thread_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

// A top-level window of the test thread that runs `onMessage` for each message it is
// sent in the WM_APP range. Hidden unless asked: a shown one takes seconds to destroy
// on a display without a window manager.
class TestWindow {
  public:
    explicit TestWindow(bool shown = false) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "CommandTestWindow";
        RegisterClassA(&windowClass);  // fails harmlessly when registered already
        handle = CreateWindowExA(0, "CommandTestWindow", "test",
                                 WS_OVERLAPPEDWINDOW | (shown ? WS_VISIBLE : 0), 10, 10, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), this);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow() { DestroyWindow(handle); }

    HWND handle = nullptr;
    std::function<void(UINT message)> onMessage;

  private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self =
                static_cast<TestWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && message >= WM_APP && message < 0xC000 && self->onMessage) {
            self->onMessage(message);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
};

}  // namespace test_support
