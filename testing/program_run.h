#pragma once
// The real program as a child process, looked at from outside through its windows:
// started from any folder (`start` with its UTF-16 path), or in a run folder of its own
// where ThemePatcher.exe, SFmpq.dll and Skin.dll are copied from the test's own folder.

#include <windows.h>

#include <memory>
#include <string>

#include "app/main_window.h"
#include "testing/child_process.h"
#include "testing/file_bytes.h"
#include "testing/temp_folder.h"
#include "toolkit/files.h"
#include "toolkit/text.h"
#include "toolkit/wide_text.h"
#include "tools/samples/make_samples.h"

namespace test_support {

class ProgramRun : public ChildProcess {
  public:
    // No run folder: the test starts the program where it put it.
    ProgramRun() = default;
    // A fresh run folder holding the program and SFmpq.dll, and Skin.dll unless told
    // otherwise.
    explicit ProgramRun(const char* name, bool withSkin = true)
        : folder_(std::make_unique<TempFolder>(name)) {
        Text from = runFolder();
        CopyFileA(joinTexts(from, "\\ThemePatcher.exe").c_str(), program().c_str(), FALSE);
        CopyFileA(joinTexts(from, "\\SFmpq.dll").c_str(), folder_->file("SFmpq.dll").c_str(),
                  FALSE);
        if (withSkin) {
            CopyFileA(joinTexts(from, "\\Skin.dll").c_str(), folder_->file("Skin.dll").c_str(),
                      FALSE);
        }
    }
    ~ProgramRun() { end(); }  // before the run folder goes

    const Text& folder() const { return folder_->path(); }
    Text program() const { return folder_->file("ThemePatcher.exe"); }
    Text settingsPath() const { return folder_->file("KelmoCon.inf"); }

    // Remembers `game` as the game folder, as the settings file a closed program left.
    bool rememberGameFolder(const Text& game) const {
        return writeFile(settingsPath(), joinTexts("[Path]\r\nPath=", game, "\r\n"));
    }

    // A player's folders over the sample data: `game` holds the sample War3Patch.mpq, the
    // sample kelmo.mpq lies beside the program, and the settings remember `game`.
    bool setUpSampleGame(const Text& game, std::string* error) const {
        if (!tools::makeSamples(game, tools::SampleOptions(), error)) return false;
        if (!MoveFileA(joinTexts(game, "\\kelmo.mpq").c_str(),
                       folder_->file("kelmo.mpq").c_str())) {
            *error = "kelmo.mpq could not be moved beside the program";
            return false;
        }
        return rememberGameFolder(game);
    }

    // Starts the program from its run folder, by default with that folder as working folder.
    bool start(const Text& workingFolder = Text()) {
        const Text& cwd = workingFolder.empty() ? folder() : workingFolder;
        return ChildProcess::start(wideFromCodePage(program(), CP_ACP),
                                   wideFromCodePage(cwd, CP_ACP));
    }
    using ChildProcess::start;

    // The main window once it is visible, or null when it is not within the time.
    HWND waitForWindow(DWORD milliseconds = 15000) {
        window_ = waitForTopLevel("ThemePatcherWindow", milliseconds);
        return window_;
    }

    HWND control(ControlId id) const { return GetDlgItem(parentOf(id), id); }
    void click(ControlId id) const { PostMessageW(control(id), BM_CLICK, 0, 0); }

    // Closes the window as the close box does and waits for the exit code.
    DWORD close() {
        if (window_ != nullptr) PostMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return waitForExit();
    }

  private:
    HWND parentOf(ControlId id) const {
        if (id == startButton || id == restoreButton || id == logBox || id == bannerPicture)
            return window_;
        return GetDlgItem(window_, bannerPicture);
    }

    std::unique_ptr<TempFolder> folder_;
    HWND window_ = nullptr;
};

}  // namespace test_support
