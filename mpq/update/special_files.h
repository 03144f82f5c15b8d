// The members an update writes itself: (listfile), which names every member, and
// (attributes), which holds the checksums of every block. Both are rewritten whole when the
// archive is closed or compacted, after every other member, so they describe the final tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpq/header.h"
#include "mpq/update/archive_tables.h"
#include "mpq/update/platform_file.h"

namespace mpq {

// (listfile), (attributes) and (signature): never listed, never copied by a compaction that
// rewrites them.
bool isSpecialName(const std::string& name);

// The names among `names` (in their order) of the members `t` holds, special files left out:
// what the (listfile) lists.
std::vector<std::string> liveNames(const ArchiveTables& t, const std::vector<std::string>& names);

// Stores (listfile) (when `rewriteListfile`) and (attributes) (when `t` keeps one) as they
// must read for `t`, from `*pos` on, and enters them in `t`. `names` are every member name
// known; `header` gives the sector size and where the archive starts.
bool storeSpecialFiles(PlatformFile& out, uint64_t* pos, const Header& header, ArchiveTables& t,
                       const std::vector<std::string>& names, bool rewriteListfile,
                       std::string* error);

}  // namespace mpq
