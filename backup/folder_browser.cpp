#include "backup/folder_browser.h"

#include <string>
#include <vector>

#include "toolkit/wide_text.h"

FolderBrowserFunction folderBrowserBinding = SHBrowseForFolderA;

namespace {

// The thread's visible, enabled top-level windows, disabled for the life of this object
// and enabled again afterwards, so no command can start while the browser is up.
class DisabledThreadWindows {
  public:
    DisabledThreadWindows() {
        EnumThreadWindows(GetCurrentThreadId(), disableOne, reinterpret_cast<LPARAM>(this));
    }
    DisabledThreadWindows(const DisabledThreadWindows&) = delete;
    DisabledThreadWindows& operator=(const DisabledThreadWindows&) = delete;
    ~DisabledThreadWindows() {
        for (HWND window : windows_) {
            if (IsWindow(window)) EnableWindow(window, TRUE);
        }
    }

  private:
    static BOOL CALLBACK disableOne(HWND window, LPARAM self) {
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
            reinterpret_cast<DisabledThreadWindows*>(self)->windows_.push_back(window);
            EnableWindow(window, FALSE);
        }
        return TRUE;
    }

    std::vector<HWND> windows_;
};

// The browser's instruction control; the title in the ANSI structure passes through the
// system's code page, so it is put there again from 936 once the dialog is up.
const int kInstructionControl = 0x3742;

int CALLBACK showInstruction(HWND dialog, UINT message, LPARAM, LPARAM instruction) {
    if (message == BFFM_INITIALIZED) {
        const auto* wide = reinterpret_cast<const std::wstring*>(instruction);
        SetDlgItemTextW(dialog, kInstructionControl, wide->c_str());
    }
    return 0;
}

void freeWithShellAllocator(void* memory) {
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(memory);
        allocator->Release();
    }
}

}  // namespace

Text browseForFolder(const Text& instruction) {
    HWND const active = GetActiveWindow();
    HWND const foreground = GetForegroundWindow();
    char displayName[MAX_PATH] = "";
    BROWSEINFOA info{};
    info.hwndOwner = active;
    info.pidlRoot = nullptr;  // the whole namespace, from the desktop down
    info.pszDisplayName = displayName;
    info.lpszTitle = instruction.c_str();
    info.ulFlags = BIF_EDITBOX;
    const std::wstring wideInstruction = wideFromText(instruction);
    info.lpfn = showInstruction;
    info.lParam = reinterpret_cast<LPARAM>(&wideInstruction);

    PIDLIST_ABSOLUTE chosen = nullptr;
    {
        DisabledThreadWindows disabled;
        chosen = folderBrowserBinding(&info);
    }
    if (foreground != nullptr && IsWindow(foreground)) SetForegroundWindow(foreground);
    if (active != nullptr && IsWindow(active)) SetActiveWindow(active);

    Text path;
    if (chosen != nullptr) {
        char buffer[260] = "";
        if (SHGetPathFromIDListA(chosen, buffer)) path = buffer;
        freeWithShellAllocator(chosen);
    }
    return path;
}
