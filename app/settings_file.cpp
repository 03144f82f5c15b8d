#include "app/settings_file.h"

#include <windows.h>

#include <vector>

#include "toolkit/files.h"

namespace {

const DWORD kBufferBytes = 10240;

Text settingsPath() { return joinTexts(runFolder(), "\\KelmoCon.inf"); }

}  // namespace

Text loadGameFolder() {
    std::vector<char> buffer(kBufferBytes, '\0');
    DWORD length = GetPrivateProfileStringA("Path", "Path", "", buffer.data(), kBufferBytes,
                                            settingsPath().c_str());
    if (length >= kBufferBytes) length = kBufferBytes - 1;
    return makeText(buffer.data(), length);
}

void saveGameFolder(const Text& folder) {
    WritePrivateProfileStringA("Path", "Path", folder.c_str(), settingsPath().c_str());
}
