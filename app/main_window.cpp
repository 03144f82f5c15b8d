#include "app/main_window.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "app/banner_picture.h"
#include "app/transparent_label.h"
#include "app/window_class.h"
#include "assets/resource_ids.h"
#include "toolkit/wide_text.h"

namespace {

const char kWindowClass[] = "ThemePatcherWindow";
const char* caption(Language language) {
    return inLanguage(language, "Vexa 主题修改器-Quibrel！", "Vexa 主題修改器-Quibrel！",
                      "Vexa Theme Patcher-Quibrel!");
}
const int kWindowWidth = 485;
const int kWindowHeight = 316;
// What TranslateMessage posts for F1; the SDK headers do not name it.
const UINT kKeyF1Message = 0x004D;

enum ParentKind { kWindow, kPicture };
enum ControlKind { kPictureBox, kLabel, kEdit, kLogBox, kButton, kProgressBar };

struct ControlSpec {
    ControlId id;
    ControlKind kind;
    ParentKind parent;
    int left, top, width, height;
    bool shown;
    const char* text[3];  // Simplified, Traditional, English
    int look;             // index into the label looks; labels only
};

// The window's fixed description. Per parent, the order of this table is the stacking
// order, topmost first. The controls' first names, as the program's history has them:
// 按钮1 → startButton, 按钮2 → restoreButton, 按钮3 → browseButton, 编辑框1 → gameFolderEdit,
// 输出编辑框 → logBox, 图片框1 → bannerPicture, 透明标签1 → pathLabel,
// 透明标签3 → copyCaption, 透明标签4 → creditLabel, 进度条1 → progressBar.
// clang-format off
const ControlSpec kControls[kControlCount] = {
    {restoreButton, kButton, kWindow, 382, 43, 75, 25, true, {"还原", "還原", "Restore"}, -1},
    {logBox, kLogBox, kWindow, 3, 152, 472, 132, true, {"", "", ""}, -1},
    {startButton, kButton, kWindow, 347, 13, 111, 25, true, {"开始修改", "開始修改", "Start"}, -1},
    {bannerPicture, kPictureBox, kWindow, 4, 6, 467, 143, true, {"", "", ""}, -1},
    {creditLabel, kLabel, kPicture, 332, 120, 128, 19, true,
        {"Produced By:Kelmo", "Produced By:Kelmo", "Produced By:Kelmo"}, 2},
    {copyCaption, kLabel, kPicture, 141, 38, 120, 20, false,
        {"War3Patch.mpq", "War3Patch.mpq", "War3Patch.mpq"}, 1},
    {progressBar, kProgressBar, kPicture, 10, 39, 354, 19, false, {"", "", ""}, -1},
    {browseButton, kButton, kPicture, 296, 7, 41, 20, true, {"浏览", "瀏覽", "Select"}, -1},
    {pathLabel, kLabel, kPicture, 14, 9, 71, 12, true,
        {"WarIII路径：", "WarIII路徑：", "WarIII path:"}, 0},
    {gameFolderEdit, kEdit, kPicture, 85, 7, 208, 18, true, {"", "", ""}, -1},
};
// clang-format on

const char* textOf(const ControlSpec& spec, Language language) {
    return inLanguage(language, spec.text[0], spec.text[1], spec.text[2]);
}

// The system menu's language entries: below the system's own commands (0xF000 and up),
// the low four bits clear as the system wants them. Each names its language in itself.
struct LanguageEntry {
    Language language;
    UINT command;
    const wchar_t* name;
};
const LanguageEntry kLanguageEntries[] = {
    {Language::kSimplified, 0x1000, L"简体中文"},
    {Language::kTraditional, 0x1010, L"繁體中文"},
    {Language::kEnglish, 0x1020, L"English"},
};

// Tab visits the focusable controls as a reader scans the window: the game folder
// row, the two command buttons, then the log.
const ControlId kTabOrder[] = {gameFolderEdit, browseButton, startButton, restoreButton, logBox};

int slotOf(ControlId id) { return static_cast<int>(id) - static_cast<int>(bannerPicture); }

const ControlSpec& specOf(ControlId id) {
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id) return spec;
    }
    return kControls[0];
}

HFONT stockGuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Another system's fonts may have no Chinese characters (the texts then show as boxes):
// there the fonts ask for the Chinese character set, which 936 systems get anyway.
bool systemFontsAreChinese() { return GetACP() == kTextCodePage; }

}  // namespace

MainWindow::MainWindow(MainWindowEvents events) : events_(std::move(events)) {}

MainWindow::~MainWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (banner_ != nullptr) DeleteObject(banner_);
    if (creditFont_ != nullptr) DeleteObject(creditFont_);
    if (chineseGuiFont_ != nullptr) DeleteObject(chineseGuiFont_);
}

HWND MainWindow::control(ControlId id) const {
    int slot = slotOf(id);
    return slot >= 0 && slot < kControlCount ? controls_[slot] : nullptr;
}

bool MainWindow::create() {
    static const bool classesRegistered = [] {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        // Unicode windows throughout: every text is converted from 936 on its way in, so
        // it reads the same whatever the system's code page; an ANSI reader still gets
        // the system's bytes.
        static const std::wstring className = wideFromText(kWindowClass);
        WNDCLASSEXW cls = unicodeWindowClass(instance, className, windowProc);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        cls.hIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(TP_ICON_MAIN),
                                                  IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                  GetSystemMetrics(SM_CYICON), LR_SHARED));
        cls.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(TP_ICON_MAIN),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        bool ok = RegisterClassExW(&cls) != 0;
        ok = registerBannerPictureClass(instance) && ok;
        ok = registerTransparentLabelClass(instance) && ok;
        return ok;
    }();
    if (!classesRegistered || window_ != nullptr) return false;
    destroying_ = false;

    INITCOMMONCONTROLSEX common{sizeof common, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&common);

    int left = (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2;
    // A fixed single border with a title bar, the system menu and the close box only.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, wideFromText(kWindowClass).c_str(),
                                  wideFromText(caption(currentLanguage())).c_str(), style, left,
                                  top, kWindowWidth, kWindowHeight, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
    if (window == nullptr) return false;
    // The class icons, also as the window's own, so the title bar and the taskbar agree.
    SendMessageA(window, WM_SETICON, ICON_BIG, GetClassLongPtrA(window, GCLP_HICON));
    SendMessageA(window, WM_SETICON, ICON_SMALL, GetClassLongPtrA(window, GCLP_HICONSM));
    if (!createControls()) {
        DestroyWindow(window);
        return false;
    }
    addLanguageMenu();
    return true;
}

void MainWindow::addLanguageMenu() {
    HMENU menu = GetSystemMenu(window_, FALSE);
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const LanguageEntry& entry : kLanguageEntries) {
        AppendMenuW(menu, MF_STRING, entry.command, entry.name);
    }
    checkLanguageMenu();
}

void MainWindow::checkLanguageMenu() {
    HMENU menu = GetSystemMenu(window_, FALSE);
    if (menu == nullptr) return;
    for (const LanguageEntry& entry : kLanguageEntries) {
        const bool current = entry.language == currentLanguage();
        CheckMenuItem(menu, entry.command, MF_BYCOMMAND | (current ? MF_CHECKED : MF_UNCHECKED));
    }
}

void MainWindow::switchLanguage(Language language) {
    setCurrentLanguage(language);
    if (!isOpen()) return;
    SetWindowTextW(window_, wideFromText(caption(language)).c_str());
    for (const ControlSpec& spec : kControls) {
        // The copy caption says what the copy that shows it does; it is set for each copy.
        if (spec.kind == kPictureBox || spec.kind == kEdit || spec.kind == kLogBox ||
            spec.kind == kProgressBar || spec.id == copyCaption) {
            continue;
        }
        SetWindowTextW(control(spec.id), wideFromText(textOf(spec, language)).c_str());
    }
    // The whole log again, as if every append had been made in the new language. Whatever
    // the player typed into the box is not among the appends and goes.
    Text log;
    for (const LocalText& line : logLines_) log += line(language);
    logBox_.replaceAll(log);
    checkLanguageMenu();
}

bool MainWindow::createControls() {
    HINSTANCE instance = GetModuleHandleA(nullptr);

    // The banner is scaled once to the picture box; painting then only copies it.
    if (banner_ == nullptr) {
        const ControlSpec& box = specOf(bannerPicture);
        banner_ = loadScaledBanner(instance, box.width, box.height);
    }

    if (creditFont_ == nullptr) {
        const DWORD charset = systemFontsAreChinese() ? DEFAULT_CHARSET : GB2312_CHARSET;
        creditFont_ = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  DEFAULT_PITCH | FF_DONTCARE, wideFromText("微软雅黑").c_str());
    }
    if (chineseGuiFont_ == nullptr && !systemFontsAreChinese()) {
        LOGFONTW look{};
        if (GetObjectW(stockGuiFont(), sizeof look, &look) != 0) {
            look.lfCharSet = GB2312_CHARSET;
            look.lfFaceName[0] = L'\0';
            chineseGuiFont_ = CreateFontIndirectW(&look);
        }
    }
    const HFONT guiFont = chineseGuiFont_ != nullptr ? chineseGuiFont_ : stockGuiFont();
    const UINT singleLine = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    looks_[0] = {RGB(255, 255, 255), guiFont, singleLine};
    looks_[1] = {RGB(0, 0, 0), guiFont, singleLine};
    looks_[2] = {RGB(190, 190, 190), creditFont_ != nullptr ? creditFont_ : guiFont,
                 DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX};

    // The picture box first: six controls live in it.
    const ControlSpec* ordered[kControlCount];
    int count = 0;
    for (const ControlSpec& spec : kControls) {
        if (spec.kind == kPictureBox) ordered[count++] = &spec;
    }
    for (const ControlSpec& spec : kControls) {
        if (spec.kind != kPictureBox) ordered[count++] = &spec;
    }

    for (const ControlSpec* spec : ordered) {
        std::wstring cls;
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
        DWORD exStyle = 0;
        void* param = nullptr;
        switch (spec->kind) {
            case kPictureBox:
                cls = wideFromText(kBannerPictureClass);
                param = banner_;
                style |= WS_CLIPCHILDREN;
                exStyle = WS_EX_CONTROLPARENT;
                break;
            case kLabel:
                cls = wideFromText(kTransparentLabelClass);
                param = &looks_[spec->look];
                break;
            case kEdit:
                cls = WC_EDITW;
                style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY;
                exStyle = WS_EX_CLIENTEDGE;
                break;
            case kLogBox:
                cls = WC_EDITW;
                style |= LogBox::kStyle;
                exStyle = LogBox::kExStyle;
                break;
            case kButton:
                cls = WC_BUTTONW;
                style |= WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
                break;
            case kProgressBar:
                cls = PROGRESS_CLASSW;
                exStyle = WS_EX_STATICEDGE;
                break;
        }
        HWND parent = spec->parent == kWindow ? window_ : control(bannerPicture);
        HWND hwnd = CreateWindowExW(
            exStyle, cls.c_str(), wideFromText(textOf(*spec, currentLanguage())).c_str(), style,
            spec->left, spec->top, spec->width, spec->height, parent,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec->id)), instance, param);
        if (hwnd == nullptr) return false;
        controls_[slotOf(spec->id)] = hwnd;
        if (spec->kind != kLabel && spec->kind != kPictureBox) {
            SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(guiFont), FALSE);
        }
        if (spec->kind == kLogBox) logBox_.attach(hwnd);
        if (spec->kind == kProgressBar) {
            SendMessageA(hwnd, PBM_SETRANGE32, 0, 100);
            SendMessageA(hwnd, PBM_SETPOS, 0, 0);
        }
        if (spec->kind == kEdit || spec->kind == kLogBox || spec->kind == kButton) {
            // Replaced outright rather than stacked with SetWindowSubclass: under Wine every
            // stacked procedure looks its data up with a server round trip per message, and
            // a landing in the log box or a message box over the window sends dozens.
            ownProcs_[slotOf(spec->id)] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc)));
        }
    }

    // Stacking order per parent, topmost first, as the table lists the controls.
    HWND above[2] = {HWND_TOP, HWND_TOP};
    for (const ControlSpec& spec : kControls) {
        HWND hwnd = control(spec.id);
        SetWindowPos(hwnd, above[spec.parent], 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        above[spec.parent] = hwnd;
    }
    // Only now the initial visibility: the copy caption and the bar stay hidden.
    for (const ControlSpec& spec : kControls) {
        if (spec.shown) ShowWindow(control(spec.id), SW_SHOWNA);
    }
    lastFocus_ = control(kTabOrder[0]);
    return true;
}

void MainWindow::show() {
    if (window_ == nullptr) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    SetFocus(lastFocus_);
}

void MainWindow::append(const Text& text) {
    if (!isOpen() || text.empty()) return;
    logLines_.push_back([text](Language) { return text; });
    logBox_.append(text);
}

void MainWindow::appendLocal(const LocalText& text) {
    if (!isOpen()) return;
    logLines_.push_back(text);
    logBox_.append(text(currentLanguage()));
}

// The game folder is a path: it goes in and out of the box in UTF-16, so a folder the
// system's code page cannot spell stays whole.
std::wstring MainWindow::gameFolder() const {
    if (!isOpen()) return std::wstring();
    HWND box = control(gameFolderEdit);
    int capacity = GetWindowTextLengthW(box) + 1;
    std::wstring text(static_cast<size_t>(capacity), L'\0');
    int length = GetWindowTextW(box, &text[0], capacity);
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

void MainWindow::setGameFolder(const std::wstring& folder) {
    if (isOpen()) SetWindowTextW(control(gameFolderEdit), folder.c_str());
}

void MainWindow::setCopyLabelText(const Text& text) {
    if (isOpen()) SetWindowTextW(control(copyCaption), wideFromText(text).c_str());
}

void MainWindow::showCopyLabel(bool shown) {
    if (!isOpen()) return;
    ShowWindow(control(copyCaption), shown ? SW_SHOWNA : SW_HIDE);
    // A copy blocks the thread; paint now instead of at the next dispatch.
    UpdateWindow(control(bannerPicture));
    redrawCopyLabel();
}

void MainWindow::showProgressBar(bool shown) {
    if (!isOpen()) return;
    ShowWindow(control(progressBar), shown ? SW_SHOWNA : SW_HIDE);
    UpdateWindow(control(bannerPicture));
    UpdateWindow(control(progressBar));
    redrawCopyLabel();
}

void MainWindow::setProgressPosition(int position) {
    if (!isOpen()) return;
    if (position < 0) position = 0;
    if (position > 32767) position = 32767;
    if (position > 100) position = 100;
    SendMessageA(control(progressBar), PBM_SETPOS, static_cast<WPARAM>(position), 0);
    UpdateWindow(control(progressBar));
    redrawCopyLabel();
}

void MainWindow::focusBrowseButton() {
    if (isOpen()) SetFocus(control(browseButton));
}

void MainWindow::closeWindow() {
    if (isOpen()) PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void MainWindow::redrawCopyLabel() {
    // The caption lies over the bar: whatever changed beneath it, draw it again on top.
    HWND label = control(copyCaption);
    if (IsWindowVisible(label))
        RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void MainWindow::moveFocus(HWND from, bool backwards) {
    const int count = static_cast<int>(sizeof kTabOrder / sizeof kTabOrder[0]);
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (control(kTabOrder[i]) == from) at = i;
    }
    int next = at < 0 ? 0 : (at + (backwards ? count - 1 : 1)) % count;
    SetFocus(control(kTabOrder[next]));
}

bool MainWindow::handleKey(HWND from, UINT message, WPARAM key) {
    if (message == WM_KEYDOWN) {
        switch (key) {
            case VK_TAB:
                moveFocus(from, GetKeyState(VK_SHIFT) < 0);
                return true;
            case VK_ESCAPE:
                // Exactly what the close box asks for, once this key has been handled.
                PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            case VK_F1:
                return true;
            default:
                return false;
        }
    }
    // The characters the translated keys would type: no tab ever lands in a box, and
    // F1 asks for no help.
    if (message == WM_CHAR) return key == '\t' || key == VK_ESCAPE;
    return message == kKeyF1Message;
}

LRESULT CALLBACK MainWindow::controlProc(HWND control, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    // The controls sit in the window, whose extra bytes hold the window's object from before
    // they are made until after they are gone.
    HWND root = GetAncestor(control, GA_ROOT);
    auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(root, 0));
    const ControlId id = static_cast<ControlId>(GetDlgCtrlID(control));
    const int slot = slotOf(id);
    if (window == nullptr || slot < 0 || slot >= kControlCount || !window->ownProcs_[slot]) {
        return DefWindowProcW(control, message, wParam, lParam);
    }
    const WNDPROC own = window->ownProcs_[slot];
    // The log box first: its gathered appends land before whatever this message reads or
    // changes, and its own messages end there.
    if (id == logBox && window->logBox_.takeMessage(message)) return 0;
    switch (message) {
        case WM_NCDESTROY:
            if (GetWindowLongPtrW(control, GWLP_WNDPROC) ==
                reinterpret_cast<LONG_PTR>(controlProc)) {
                SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
            }
            window->ownProcs_[slot] = nullptr;
            return CallWindowProcW(own, control, message, wParam, lParam);
        case WM_DESTROY:
            break;
        default:
            if (window->handleKey(control, message, wParam)) return 0;
            break;
    }
    return CallWindowProcW(own, control, message, wParam, lParam);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, 0));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = window_;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && isOpen()) {
                const std::function<void(WindowControls&)>* handler = nullptr;
                switch (LOWORD(wParam)) {
                    case startButton:
                        handler = &events_.startClicked;
                        break;
                    case restoreButton:
                        handler = &events_.restoreClicked;
                        break;
                    case browseButton:
                        handler = &events_.browseClicked;
                        break;
                    default:
                        break;
                }
                if (handler != nullptr && *handler) (*handler)(*this);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            for (const LanguageEntry& entry : kLanguageEntries) {
                if ((wParam & 0xFFF0) != entry.command) continue;
                switchLanguage(entry.language);
                if (events_.languageChosen) events_.languageChosen(entry.language);
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
            // A read-only edit box asks as a static control; keep it black on white.
            if (reinterpret_cast<HWND>(lParam) == control(gameFolderEdit)) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            break;
        case WM_ACTIVATE:
            // Keep the focus on a control across deactivation, as a dialog does.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window, focus)) lastFocus_ = focus;
            } else if (lastFocus_ != nullptr) {
                SetFocus(lastFocus_);
            }
            return 0;
        case WM_SETFOCUS:
            if (lastFocus_ != nullptr) SetFocus(lastFocus_);
            return 0;
        case WM_KEYDOWN:
        case WM_CHAR:
        case kKeyF1Message:
            if (handleKey(nullptr, message, wParam)) return 0;
            break;
        case WM_DESTROY:
            // The controls still exist here: the game folder can be read one last time.
            if (events_.destroying) events_.destroying(*this);
            destroying_ = true;
            return 0;
        case WM_NCDESTROY: {
            window_ = nullptr;
            for (HWND& hwnd : controls_) hwnd = nullptr;
            lastFocus_ = nullptr;
            SetWindowLongPtrA(window, 0, 0);
            if (events_.destroyed) events_.destroyed();
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
