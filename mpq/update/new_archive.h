// Archives written anew, an empty one here and a compacted copy in compaction.h, go to a file
// beside the archive and are renamed over it only once they are complete and on the disk, so
// a crash never leaves a half-made archive under the archive's name.
#pragma once

#include <string>

#include "mpq/file_path.h"

namespace mpq {

// The file beside `path` a new archive is written to first. The name is ours alone, so a
// leftover from a crash is ours to remove.
FilePath tempPathFor(const FilePath& path);

// Writes a new empty archive to `path`, which must not exist.
bool createEmptyArchive(const FilePath& path, std::string* error);

}  // namespace mpq
