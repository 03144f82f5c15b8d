#pragma once

#include <string>

#include "toolkit/language.h"
#include "toolkit/text.h"

// The game folder remembered between runs: key Path of section Path in the private
// profile file "KelmoCon.inf" beside the executable, whatever the working folder.
//
// Path= holds the folder in the system's code page, exactly as the box held it on
// systems whose code page spells it. A folder the code page cannot spell is stored in
// Path= as its short 8.3 form where that is spellable (a version of the program without
// the key below can still use it), else as the code page's best attempt, and whole in a
// second key, PathUnicode=: its UTF-8 bytes, then "|", then the Path= value written
// beside it, both percent-encoded so that any code page keeps the value intact. That key
// counts only while Path= is still that value: a Path= changed since (by hand, or by
// such an older version) wins. A spellable folder removes the key.

// The stored folder; empty when the file, section or key is missing. A Path= value
// longer than the 10240-byte buffer comes back cut to 10239 bytes.
std::wstring loadGameFolder();

// Stores the folder, creating file and section as needed; an empty folder is written
// as an empty value. Other contents of the file stay. Written as "KelmoCon.inf.partial"
// and moved over the file, so a crash leaves the old or the new file, never a cut one.
// A failure is not reported.
void saveGameFolder(const std::wstring& folder);

// The language the player chose in the window's system menu: key Language= of the same
// section, "zh-CN", "zh-TW" or "en". A version of the program before it ignores the key.
// False when the file holds none (or another value): the system's language counts then.
bool loadLanguageChoice(Language& language);
// Stores the choice as saveGameFolder stores the folder: the key is added or changed, the
// file's other bytes stay as they are. A failure is not reported.
void saveLanguageChoice(Language language);

// The PathUnicode= value for `folder` beside the Path= value `stored`, and the folder
// such a value holds when `stored` is still what was written beside it (false: none).
Text unicodeFolderValue(const std::wstring& folder, const Text& stored);
bool folderFromUnicodeValue(const Text& value, const Text& stored, std::wstring& folder);
