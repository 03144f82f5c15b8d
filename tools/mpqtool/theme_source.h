// A theme as check-theme and preview read it, a folder or an archive, and the check of one of
// its files as the game would load it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tools {

class ThemeSource {
  public:
    virtual ~ThemeSource() = default;
    virtual bool has(const std::string& name) const = 0;
    virtual bool read(const std::string& name, std::vector<uint8_t>* out,
                      std::string* error) const = 0;
    // Every name it holds, but the archive's own bookkeeping.
    virtual std::vector<std::string> names() const = 0;
    // A note on what it holds that cannot be named, or empty.
    virtual std::string note() const { return ""; }
};

// A folder (when `path` is one) or an archive; null with a one-line reason.
std::unique_ptr<ThemeSource> openTheme(const std::string& path, std::string* error);

struct FileFinding {
    std::string what;    // what is wrong, e.g. "GEOS record 0: face index 6 is vertex 40 of 12"
    std::string effect;  // what the game does about it
};

// The faults the game would crash on or draw wrong in a model (.mdx) or texture (.blp);
// other names are not looked into.
std::vector<FileFinding> checkThemeFile(const std::string& name, const std::vector<uint8_t>& bytes);

bool hasExtension(const std::string& name, const char* extension);

}  // namespace tools
