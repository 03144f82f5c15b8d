// A child process for the binding tests, run from a folder without SFmpq.dll or
// Skin.dll beside it, or beside an SFmpq.dll that lacks most exports:
//   binding_probe extract   unpacks from kelmo.mpq into temp\, logging to log.txt
//   binding_probe skin      applies the skin
//   binding_probe delete    deletes a member through ordinal 29
// Each must end in the fatal report before it returns.
#include <windows.h>

#include <cstring>

#include "engine/source_extractor.h"
#include "extlib/extlib.h"

namespace {

class FileLog : public ActivityLog {
  public:
    void append(const Text& text) override {
        HANDLE file = CreateFileA("log.txt", FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "extract") == 0) {
        FileLog log;
        extractSources(L"kelmo.mpq", NameList(), "temp\\", log);
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "skin") == 0) {
        extlib::SkinH_AttachEx("skin.dat", "");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "delete") == 0) {
        extlib::SFileDestroy();
        extlib::MpqDeleteFile(nullptr, "(attributes)", 0);
        return 1;
    }
    return 2;
}
