// A child process for the toolkit tests.
//   toolkit_probe fatal            reads entry 0 of a list: the fatal report must end it
//   toolkit_probe fatal-memory     asks for a text longer than any text can be
//   toolkit_probe runfolder FILE   writes runFolder() into FILE
//   toolkit_probe runfolder-wide FILE   writes runFolderWide() into FILE, in UTF-16
#include <cstring>

#include "toolkit/files.h"
#include "toolkit/name_list.h"
#include "toolkit/wide_paths.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "fatal") == 0) {
        NameList list;
        list.append("only");
        return list.entry(0).empty() ? 1 : 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "fatal-memory") == 0) {
        return byteLength(repeatText(0x7FFFFFFF, "ab")) > 0 ? 1 : 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "runfolder") == 0) {
        Text folder = runFolder();
        return writeBytesToFile(argv[2], ByteBuffer(folder.data(), byteLength(folder))) ? 0 : 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "runfolder-wide") == 0) {
        const std::wstring folder = runFolderWide();
        return writeBytesToFile(argv[2], ByteBuffer(reinterpret_cast<const char*>(folder.data()),
                                                    static_cast<int32_t>(folder.size() * 2)))
                   ? 0
                   : 3;
    }
    return 4;
}
