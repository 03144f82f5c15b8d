#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "app/log_box.h"
#include "app/transparent_label.h"
#include "app/window_controls.h"
#include "toolkit/language.h"

// The controls of the main window, by control number (the control table in
// main_window.cpp names what they were first called).
enum ControlId : int {
    bannerPicture = 1001,  // the banner; parent of the next six
    pathLabel,             // transparent label "WarIII路径："
    gameFolderEdit,        // read-only game folder box
    browseButton,          // "浏览"
    progressBar,           // copy progress, hidden at start
    copyCaption,           // transparent label over the progress bar, hidden at start
    creditLabel,           // transparent label "Produced By:Kelmo"
    startButton,           // "开始修改"
    restoreButton,         // "还原"
    logBox,                // the activity log
};
const int kControlCount = 10;

// What the window reports to the program. Each runs on the GUI thread and may
// process messages; the window may be destroyed before it returns.
struct MainWindowEvents {
    std::function<void(WindowControls&)> startClicked;
    std::function<void(WindowControls&)> restoreClicked;
    std::function<void(WindowControls&)> browseClicked;
    // The window is about to be destroyed; every control still exists.
    std::function<void(WindowControls&)> destroying;
    // The window and its controls are gone.
    std::function<void()> destroyed;
    // The player chose the language in the system menu; the window already speaks it.
    std::function<void(Language)> languageChosen;
};

// The program's only window: fixed caption, size, frame and ten controls, the keyboard
// rules (Tab and Shift+Tab move the focus, Esc closes, Enter clicks nothing, F1 does
// nothing) and the operations the commands use. The object may outlive its window.
// Its texts are in the current language; the system menu's three language entries switch
// it, and the window with it, the log's earlier lines included.
class MainWindow final : public WindowControls {
  public:
    explicit MainWindow(MainWindowEvents events);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window centred on the primary screen with all its controls, still
    // invisible. False when the system refuses any of them.
    bool create();
    // Shows the window in its normal state and gives the first control the focus.
    void show();

    HWND handle() const { return window_; }
    HWND control(ControlId id) const;

    // ActivityLog: into the log box, as LogBox::append says. Each append is kept as well,
    // so a switch of language can show the whole log again in the new one.
    void append(const Text& text) override;
    void appendLocal(const LocalText& text) override;

    // The texts of the caption, the controls and the log in `language`, which becomes the
    // current one.
    void switchLanguage(Language language);

    bool isOpen() const override { return window_ != nullptr && !destroying_; }
    std::wstring gameFolder() const override;
    void setGameFolder(const std::wstring& folder) override;
    void setCopyLabelText(const Text& text) override;
    void showCopyLabel(bool shown) override;
    void showProgressBar(bool shown) override;
    // progressBar: positions are limited to 0..32767 and then to the bar's range 0..100.
    void setProgressPosition(int position) override;
    void focusBrowseButton() override;
    void closeWindow() override;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Under the edit boxes and buttons: the window's own keys, and for the log box, what
    // the log box takes of its messages.
    static LRESULT CALLBACK controlProc(HWND control, UINT message, WPARAM wParam,
                                        LPARAM lParam);

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool createControls();
    // True when the key is one of the window's own keys and has been handled.
    bool handleKey(HWND from, UINT message, WPARAM key);
    void moveFocus(HWND from, bool backwards);
    void redrawCopyLabel();
    void addLanguageMenu();
    void checkLanguageMenu();

    MainWindowEvents events_;
    HWND window_ = nullptr;
    HWND controls_[kControlCount] = {};
    HBITMAP banner_ = nullptr;  // the banner already scaled to the picture box
    HFONT creditFont_ = nullptr;
    // The controls' font where the system's own cannot draw the program's Chinese texts.
    HFONT chineseGuiFont_ = nullptr;
    LabelLook looks_[3] = {};
    HWND lastFocus_ = nullptr;
    bool destroying_ = false;
    LogBox logBox_;
    std::vector<LocalText> logLines_;       // every append since the window was made
    WNDPROC ownProcs_[kControlCount] = {};  // the controls' own procedures, under controlProc
};
