// The real program under Wine in another system language (the locale of this test's own
// process, which the program inherits): every text it shows reads as it is meant to, in
// the language that system's user interface asks for, seen in UTF-16 from outside. The
// system menu switches the language at once and the settings file remembers it. Every
// text fits its control in every language.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "testing/file_bytes.h"
#include "testing/program_run.h"
#include "testing/temp_folder.h"
#include "testing/window_text.h"
#include "toolkit/language.h"
#include "toolkit/wide_text.h"
#include "tools/samples/make_samples.h"

using test_support::ProgramRun;
using test_support::wideWindowText;

namespace {

// Each text the program shows, as it must read in Simplified Chinese, Traditional Chinese
// and English.
struct Said {
    const wchar_t* simplified;
    const wchar_t* traditional;
    const wchar_t* english;

    // In the order of the Language enum.
    std::wstring in(Language language) const {
        const wchar_t* const all[] = {simplified, traditional, english};
        return all[static_cast<int>(language)];
    }
};

const Said kCaption{L"Vexa 主题修改器-Quibrel！", L"Vexa 主題修改器-Quibrel！",
                    L"Vexa Theme Patcher-Quibrel!"};
const Said kStart{L"开始修改", L"開始修改", L"Start"};
const Said kRestore{L"还原", L"還原", L"Restore"};
const Said kBrowse{L"浏览", L"瀏覽", L"Select"};
const Said kPath{L"WarIII路径：", L"WarIII路徑：", L"WarIII path:"};
const Said kCopyCaption{L"War3Patch.mpq", L"War3Patch.mpq", L"War3Patch.mpq"};
const Said kCredit{L"Produced By:Kelmo", L"Produced By:Kelmo", L"Produced By:Kelmo"};
const Said kBackupCaption{L"备份War3Patch.mpq", L"備份War3Patch.mpq", L"Backing up..."};
const Said kRestoreCaption{L"恢复War3Patch.mpq", L"還原War3Patch.mpq", L"Restoring..."};
const Said kInformation{L"信息：", L"訊息：", L"Information"};
const Said kChooseFolder{L"请选择WarIII所在目录!", L"請選擇WarIII所在資料夾!",
                         L"Choose the WarIII folder first!"};
const Said kError{L"错误", L"錯誤", L"Error"};
const Said kFatal{L"程序运行时发生错误，无法继续，即将退出。",
                  L"程式執行時發生錯誤，無法繼續，即將結束。",
                  L"The program hit an error it cannot go on from and will now close."};
const Said kNoThemeArchive{L"打不开地形文件 kelmo.mpq：", L"打不開地形檔案 kelmo.mpq：",
                           L"Cannot open the terrain file kelmo.mpq:"};
// The log of a run without kelmo.mpq beside the program: the step line's result at the same
// byte column in each language.
const Said kRunLog{
    L"地形修改开始...\r\n>正在解压\"kelmo.mpq\"...\r\n>>打开\"kelmo.mpq\""
    L"--------------------------------------------------->>失败!\r\n"
    L"地形修改失败!\r\n",
    L"地形修改開始...\r\n>正在解壓\"kelmo.mpq\"...\r\n>>開啟\"kelmo.mpq\""
    L"--------------------------------------------------->>失敗!\r\n"
    L"地形修改失敗!\r\n",
    L"Terrain change started...\r\n>Extracting \"kelmo.mpq\"...\r\n"
    L">>Open \"kelmo.mpq\"-------------------------------------------------->>Failed!\r\n"
    L"Terrain change failed!\r\n"};

// The window's controls that show a text, and the text each shows at start.
struct ControlText {
    ControlId id;
    const Said* text;
};
const ControlText kControlTexts[] = {
    {startButton, &kStart}, {restoreButton, &kRestore},   {browseButton, &kBrowse},
    {pathLabel, &kPath},    {copyCaption, &kCopyCaption}, {creditLabel, &kCredit},
};

// The code page this run is meant to have, from the test command; the program's own, 936,
// when it names none.
unsigned expectedCodePage() {
    char value[16] = "";
    if (GetEnvironmentVariableA("TP_EXPECTED_CODE_PAGE", value, sizeof value) == 0) return 936;
    return static_cast<unsigned>(std::strtoul(value, nullptr, 10));
}

// The language this system's user interface asks for, from the test command as the
// settings file would name it; Simplified Chinese when it names none.
Language systemLanguage() {
    char value[16] = "";
    Language language = Language::kSimplified;
    if (GetEnvironmentVariableA("TP_EXPECTED_LANGUAGE", value, sizeof value) != 0) {
        EXPECT_TRUE(languageFromTag(value, language)) << value;
    }
    return language;
}

Language nextLanguage(Language language) {
    return kLanguages[(static_cast<int>(language) + 1) % 3];
}

void closeBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = 5000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (condition()) return true;
        Sleep(20);
    }
    return condition();
}

// The caption and every control's text as they read in `language`.
void expectWindowIn(ProgramRun& run, HWND window, Language language) {
    EXPECT_EQ(wideWindowText(window), kCaption.in(language));
    for (const ControlText& c : kControlTexts) {
        SCOPED_TRACE(static_cast<int>(c.id));
        HWND control = run.control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(wideWindowText(control), c.text->in(language));
    }
}

// How wide `text` is in the font `control` draws its text in.
int textWidth(HWND control, const std::wstring& text) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size));
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return static_cast<int>(size.cx);
}

// The system menu's entry for `language`, as the player picks it.
void chooseInSystemMenu(HWND window, Language language) {
    const WPARAM command[] = {0x1000, 0x1010, 0x1020};
    SendMessageW(window, WM_SYSCOMMAND, command[static_cast<int>(language)], 0);
}

}  // namespace

TEST(OtherSystemLanguage, RunsUnderTheCodePageItWasStartedFor) {
    // Otherwise the tests below would prove nothing about other languages.
    EXPECT_EQ(GetACP(), expectedCodePage());
}

TEST(OtherSystemLanguage, CaptionControlsAndMessageBoxReadAsIntended) {
    const Language language = systemLanguage();
    ProgramRun run("locale");
    ASSERT_TRUE(run.start());
    HWND window = run.waitForWindow();
    ASSERT_NE(window, nullptr) << "the program showed no window";

    expectWindowIn(run, window, language);
    EXPECT_EQ(wideWindowText(run.control(gameFolderEdit)), L"");
    EXPECT_EQ(wideWindowText(run.control(logBox)), L"");

    // With no game folder chosen, the start explains itself in a box.
    PostMessageW(run.control(startButton), BM_CLICK, 0, 0);
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no message box";
    EXPECT_EQ(wideWindowText(box), kInformation.in(language));
    EXPECT_EQ(wideWindowText(GetDlgItem(box, 0xFFFF)), kChooseFolder.in(language));
    closeBox(box);
    EXPECT_EQ(run.close(), 0u);
}

TEST(OtherSystemLanguage, FatalReportReadsAsIntended) {
    const Language language = systemLanguage();
    ProgramRun run("locale-fatal", /*withSkin=*/false);
    ASSERT_TRUE(run.start());
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(wideWindowText(box), kError.in(language));
    const std::wstring report = wideWindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(report.find(kFatal.in(language)), 0u) << report.size();
    EXPECT_NE(report.find(L"Skin.dll"), std::wstring::npos);
    closeBox(box);
    EXPECT_NE(run.waitForExit(), static_cast<DWORD>(STILL_ACTIVE));
}

// A settings file as today's version leaves it, naming a game folder with the sample patch
// archive and its backup; a run without kelmo.mpq fails at its first step and leaves its
// lines in the log. Each entry of the system menu then switches caption, controls and the whole
// log at once; the last choice is added to the settings file, which keeps every other
// byte, and wins over the system's language at the next start.
TEST(LanguageSwitch, TheSystemMenuSwitchesEveryTextAtOnceAndTheChoiceOutlivesARestart) {
    const Language system = systemLanguage();
    ProgramRun run("locale-switch");
    const Text game = joinTexts(run.folder(), "\\game");
    ASSERT_TRUE(CreateDirectoryA(game.c_str(), nullptr));
    std::string error;
    ASSERT_TRUE(tools::makeSamples(game, tools::SampleOptions(), &error)) << error;
    ASSERT_TRUE(CopyFileA(joinTexts(game, "\\War3Patch.mpq").c_str(),
                          joinTexts(game, "\\War3Patch.mpq.kelmo").c_str(), TRUE));
    const Text settings = joinTexts("[Path]\r\nPath=", game, "\r\n");
    ASSERT_TRUE(test_support::writeFile(run.settingsPath(), settings));

    ASSERT_TRUE(run.start());
    HWND window = run.waitForWindow();
    ASSERT_NE(window, nullptr) << "the program showed no window";
    EXPECT_EQ(wideWindowText(run.control(gameFolderEdit)), wideFromCodePage(game, CP_ACP));
    run.click(startButton);
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "the run showed no box";
    EXPECT_EQ(wideWindowText(box), kError.in(system));
    EXPECT_EQ(wideWindowText(GetDlgItem(box, 0xFFFF)).find(kNoThemeArchive.in(system)), 0u);
    closeBox(box);
    HWND log = run.control(logBox);
    ASSERT_TRUE(waitUntil([&] { return wideWindowText(log) == kRunLog.in(system); }))
        << textFromWide(wideWindowText(log));

    // Every language in turn, the system's among them, and at last one that is not.
    const Language chosen = nextLanguage(system);
    for (Language language : {chosen, nextLanguage(chosen), system, chosen}) {
        SCOPED_TRACE(languageTag(language));
        chooseInSystemMenu(window, language);
        expectWindowIn(run, window, language);
        EXPECT_EQ(wideWindowText(log), kRunLog.in(language));
    }
    EXPECT_EQ(run.close(), 0u);
    EXPECT_EQ(test_support::readFile(run.settingsPath()),
              joinTexts(settings, "Language=", languageTag(chosen), "\r\n"));

    ASSERT_TRUE(run.start());
    window = run.waitForWindow();
    ASSERT_NE(window, nullptr) << "the program showed no window after the restart";
    expectWindowIn(run, window, chosen);
    EXPECT_EQ(wideWindowText(run.control(gameFolderEdit)), wideFromCodePage(game, CP_ACP));
    EXPECT_EQ(run.close(), 0u);
}

// The system menu of this process's own window: below the system's entries, a separator and
// the three languages, each named in itself, the current one checked, whichever was chosen.
TEST(LanguageSwitch, TheSystemMenuNamesEachLanguageInItselfAndChecksTheCurrentOne) {
    MainWindow window{MainWindowEvents()};
    ASSERT_TRUE(window.create());
    const wchar_t* const names[] = {L"简体中文", L"繁體中文", L"English"};
    const UINT commands[] = {0x1000, 0x1010, 0x1020};
    for (Language chosen : {Language::kEnglish, Language::kTraditional, Language::kSimplified}) {
        SCOPED_TRACE(languageTag(chosen));
        chooseInSystemMenu(window.handle(), chosen);
        EXPECT_EQ(currentLanguage(), chosen);
        HMENU menu = GetSystemMenu(window.handle(), FALSE);
        ASSERT_NE(menu, nullptr);
        const int count = GetMenuItemCount(menu);
        ASSERT_GE(count, 4);
        EXPECT_TRUE(GetMenuState(menu, count - 4, MF_BYPOSITION) & MF_SEPARATOR);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(GetMenuItemID(menu, count - 3 + i), commands[i]);
            wchar_t name[32] = L"";
            GetMenuStringW(menu, commands[i], name, 32, MF_BYCOMMAND);
            EXPECT_STREQ(name, names[i]);
            const bool checked = (GetMenuState(menu, commands[i], MF_BYCOMMAND) & MF_CHECKED) != 0;
            EXPECT_EQ(checked, static_cast<int>(chosen) == i) << i;
        }
    }
    DestroyWindow(window.handle());
}

// Measured in this process's own window, with the font each control draws its text in:
// no text is wider than the room its control has for it, in any language. The copy
// caption takes the captions of both copies.
TEST(ControlTexts, EveryTextFitsItsControlInEveryLanguage) {
    MainWindow window{MainWindowEvents()};
    ASSERT_TRUE(window.create());
    for (Language language : kLanguages) {
        SCOPED_TRACE(languageTag(language));
        window.switchLanguage(language);
        struct Shown {
            ControlId id;
            std::wstring text;
        };
        std::vector<Shown> shown;
        for (const ControlText& c : kControlTexts) shown.push_back({c.id, c.text->in(language)});
        shown.push_back({copyCaption, kBackupCaption.in(language)});
        shown.push_back({copyCaption, kRestoreCaption.in(language)});
        for (const Shown& each : shown) {
            SCOPED_TRACE(textFromWide(each.text));
            HWND control = window.control(each.id);
            if (each.id == copyCaption) window.setCopyLabelText(textFromWide(each.text));
            EXPECT_EQ(wideWindowText(control), each.text);
            RECT client{};
            GetClientRect(control, &client);
            // A button draws its text inside its raised edge and the focus rectangle.
            const bool button =
                each.id == startButton || each.id == restoreButton || each.id == browseButton;
            const int room = client.right - (button ? 2 * (GetSystemMetrics(SM_CXEDGE) + 1) : 0);
            const int width = textWidth(control, each.text);
            std::printf("%-5s control %d: %d pixels of %d\n", languageTag(language), each.id, width,
                        room);
            EXPECT_LE(width, room);
        }
    }
    DestroyWindow(window.handle());
    setCurrentLanguage(Language::kSimplified);
}
