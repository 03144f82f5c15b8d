#include "app/settings_file.h"

#include <windows.h>

#include <vector>

#include "toolkit/files.h"

namespace {

const DWORD kBufferBytes = 10240;

Text settingsPath() { return joinTexts(runFolder(), "\\KelmoCon.inf"); }

void removeFile(const Text& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

bool flushToDisk(const Text& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

}  // namespace

Text loadGameFolder() {
    std::vector<char> buffer(kBufferBytes, '\0');
    DWORD length = GetPrivateProfileStringA("Path", "Path", "", buffer.data(), kBufferBytes,
                                            settingsPath().c_str());
    if (length >= kBufferBytes) length = kBufferBytes - 1;
    return makeText(buffer.data(), length);
}

// The system's writer rewrites the file where it is, so a crash inside it could leave it
// empty or cut. It writes into a copy beside the file instead, and one write-through
// move puts that in place: the file is the old or the new one at every instant.
void saveGameFolder(const Text& folder) {
    const Text path = settingsPath();
    const Text partial = joinTexts(path, ".partial");
    removeFile(partial);  // a leftover of a save cut short
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // The writer fails on a read-only file; so does the save.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return;
        if (!CopyFileA(path.c_str(), partial.c_str(), FALSE)) return;
    }
    const bool saved =
        WritePrivateProfileStringA("Path", "Path", folder.c_str(), partial.c_str()) &&
        flushToDisk(partial) &&
        MoveFileExA(partial.c_str(), path.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!saved) removeFile(partial);
}
