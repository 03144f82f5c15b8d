// The inspecting commands of mpqtool that other command files share.
#pragma once

#include <string>

namespace tools {

// `list -l ARCHIVE`: one line per member with its sizes, ratio, flags and method.
int listLong(const std::string& archivePath);

}  // namespace tools
