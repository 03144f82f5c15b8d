/*
 * Gives skin.dat's code-page path: the file's own path, else the folder's path plus the name, else
 * the name alone.
 */
#include "app/skin_path.h"

#include "toolkit/wide_paths.h"

Text skinPathIn(const std::wstring& runFolder) {
    const Text path = ansiPathFor(runFolder + L"\\skin.dat");
    if (!path.empty()) return path;
    const Text folder = ansiPathFor(runFolder);
    return folder.empty() ? Text("skin.dat") : joinTexts(folder, "\\skin.dat");
}
