/*
 * Deletes the run's recorded files, then its recorded folders; anything still present afterwards
 * makes the result false.
 */
#include "engine/staging.h"

#include <windows.h>

bool Staging::removeWhatWasMade() {
    bool removed = true;
    for (const Text& file : files_) {
        if (DeleteFileA(file.c_str())) continue;
        // The same source listed twice is written twice and deleted once.
        if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) removed = false;
    }
    files_.clear();
    // Walking backwards removes children before parents; trailing backslashes, as on the recorded
    // prefix, are stripped before removal.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        Text path = *folder;
        while (!path.empty() && path.back() == '\\') path.pop_back();
        if (!RemoveDirectoryA(path.c_str()) &&
            GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            removed = false;
        }
    }
    folders_.clear();
    return removed;
}
