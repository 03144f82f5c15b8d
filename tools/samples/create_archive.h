// Building a theme archive from a folder, the way the patcher stores files.
#pragma once

#include <string>

namespace tools {

// Writes `archive` from every file under `dir` (see theme_folder.h): each member deflated at
// level 9 and encrypted with the position-adjusted key, plus a (listfile) naming them all,
// in sorted order without timestamps, so the same folder gives the same bytes. The archive
// appears complete or not at all: it is written beside the target and renamed over it. An
// existing `archive` is replaced only with `overwrite`. False with a one-line reason.
bool createArchive(const std::string& archive, const std::string& dir, bool overwrite,
                   std::string* error);

}  // namespace tools
