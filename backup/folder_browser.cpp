#include "backup/folder_browser.h"

#include <string>
#include <vector>

#include "toolkit/wide_text.h"

FolderBrowserFunction folderBrowserBinding = SHBrowseForFolderW;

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

void freeWithShellAllocator(void* memory) {
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator != nullptr) {
        allocator->Free(memory);
        allocator->Release();
    }
}

}  // namespace

std::wstring browseForFolder(const Text& instruction) {
    HWND const active = GetActiveWindow();
    HWND const foreground = GetForegroundWindow();
    wchar_t displayName[MAX_PATH] = L"";
    // The instruction converted from 936, so it reads the same on every system.
    const std::wstring wideInstruction = wideFromText(instruction);
    BROWSEINFOW info{};
    info.hwndOwner = active;
    info.pidlRoot = nullptr;  // the whole namespace, from the desktop down
    info.pszDisplayName = displayName;
    info.lpszTitle = wideInstruction.c_str();
    info.ulFlags = BIF_EDITBOX;

    PIDLIST_ABSOLUTE chosen = nullptr;
    {
        DisabledThreadWindows disabled;
        chosen = folderBrowserBinding(&info);
    }
    if (foreground != nullptr && IsWindow(foreground)) SetForegroundWindow(foreground);
    if (active != nullptr && IsWindow(active)) SetActiveWindow(active);

    std::wstring path;
    if (chosen != nullptr) {
        wchar_t buffer[260] = L"";
        if (SHGetPathFromIDListW(chosen, buffer)) path = buffer;
        freeWithShellAllocator(chosen);
    }
    return path;
}
