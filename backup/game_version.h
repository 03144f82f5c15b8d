#pragma once
// Whether a backup comes from the game version War3Patch.mpq is now, told from the two
// archives' tables alone. A restore asks before it takes the game back to another
// version; the archive library need not be loaded for it.

#include <optional>
#include <string>
#include <vector>

#include "backup/member_tables.h"
#include "toolkit/text.h"

// Every existing member of a whole archive with its size unpacked. None when the file is
// not a whole archive or its tables are beyond what a patch archive holds.
std::optional<MemberSizes> readMemberSizes(const std::wstring& archivePath);

enum class VersionMatch {
    kSame,     // the same members with the same sizes, the theme's and bookkeeping aside
    kOther,    // a member missing, added or of another size
    kUnknown,  // an archive that cannot be read as a whole one
};

// Compares the backup with War3Patch.mpq member by member. Members named in
// `themeTargets` (a run replaces them) and the archive's own (listfile), (attributes)
// and (signature) (a run rewrites or drops them) do not count.
VersionMatch compareGameVersions(const std::wstring& backupPath, const std::wstring& patchPath,
                                 const std::vector<Text>& themeTargets);
