// Compaction: the archive rewritten without free space. Live members are moved in the order
// they lie in the file, without decompressing them (those whose key depends on their position
// are re-encrypted), the special files are rewritten and the tables follow the renumbered
// blocks.
#pragma once

#include <string>
#include <vector>

#include "mpq/header.h"
#include "mpq/update/archive_tables.h"
#include "mpq/update/platform_file.h"

namespace mpq {

// Writes the compacted form of the archive that `in` holds as `header` and `t` describe to
// the new file `temp` and flushes it. `names` are every member name known (moving a member
// may need its name for its key); (listfile) is rewritten when `rewriteListfile`. On failure
// `temp` is removed.
bool writeCompactedArchive(PlatformFile& in, const Header& header, const ArchiveTables& t,
                           const std::vector<std::string>& names, bool rewriteListfile,
                           const FilePath& temp, std::string* error);

}  // namespace mpq
