#include "app/program.h"

#include <ole2.h>
#include <windows.h>

#include "app/copy_commands.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/skin_path.h"
#include "app/start_command.h"
#include "extlib/extlib.h"
#include "toolkit/fatal.h"
#include "toolkit/language.h"
#include "toolkit/wide_paths.h"

void onWindowCreated(WindowControls& window) {
    // The skin is only a look: neither result changes anything the program does.
    extlib::SkinH_AttachEx(skinPathIn(runFolderWide()).c_str(), "");
    extlib::SkinH_SetAero(1);
    window.setGameFolder(loadGameFolder());
}

void onWindowDestroying(WindowControls& window) { saveGameFolder(window.gameFolder()); }

// The language the player chose last, else the one of the system's user interface.
static Language startLanguage() {
    Language language;
    if (loadLanguageChoice(language)) return language;
    return languageForSystem(GetUserDefaultUILanguage());
}

int runProgram() {
    setCurrentLanguage(startLanguage());
    // The folder browser needs OLE on this thread.
    HRESULT ole = OleInitialize(nullptr);
    // "kelmo.mpq" and "temp" are relative names: they must mean the run folder, also
    // when the program was started from a shortcut with another working folder.
    SetCurrentDirectoryW(runFolderWide().c_str());

    MainWindowEvents events;
    events.startClicked = onStartClicked;
    events.restoreClicked = onRestoreClicked;
    events.browseClicked = onBrowseClicked;
    events.destroying = onWindowDestroying;
    events.destroyed = [] { PostQuitMessage(0); };
    events.languageChosen = saveLanguageChoice;
    int exitCode = 0;
    {
        MainWindow window(events);
        if (!window.create())
            fatalError(say("无法创建程序主窗口。", "無法建立程式主視窗。",
                           "The program's window could not be made."));
        onWindowCreated(window);
        window.show();

        MSG message{};
        BOOL got;
        while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (got == 0) exitCode = static_cast<int>(message.wParam);
    }
    extlib::releaseLibraries();
    if (SUCCEEDED(ole)) OleUninitialize();
    return exitCode;
}
