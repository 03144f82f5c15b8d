/*
 * Gives check-theme and preview one view of a theme, whether it is a folder of loose files or an
 * archive. openTheme picks FolderTheme or ArchiveTheme by whether the path is a folder, and the
 * caller then uses has, read and names through the ThemeSource interface without knowing which it
 * got. checkThemeFile looks at one file's bytes by its extension: models go to the model reader
 * and textures to the texture check, and each fault they report comes back as a pair of what is
 * wrong and what the game does.
 */
#include "tools/mpqtool/theme_source.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "mpq/archive.h"
#include "mpq/listfile.h"
#include "tools/blp/blp.h"
#include "tools/mdx/mdx.h"
#include "tools/samples/theme_folder.h"

namespace tools {
namespace {

class ArchiveTheme : public ThemeSource {
  public:
    explicit ArchiveTheme(std::unique_ptr<mpq::Archive> a) : archive_(std::move(a)) {}
    bool has(const std::string& name) const override { return archive_->hasFile(name); }
    bool read(const std::string& name, std::vector<uint8_t>* out,
              std::string* error) const override {
        return archive_->readFile(name, out, error);
    }
    std::vector<std::string> names() const override {
        std::vector<std::string> out;
        // The archive's (listfile), (attributes) and signature members are skipped by
        // case-insensitive name, so names() lists only the theme's own files.
        for (const std::string& n : archive_->listNames()) {
            if (mpq::sameMemberName(n, mpq::kListfileName) ||
                mpq::sameMemberName(n, mpq::kAttributesName) ||
                mpq::sameMemberName(n, mpq::kSignatureName))
                continue;
            out.push_back(n);
        }
        return out;
    }
    std::string note() const override {
        // Members the listfile does not name cannot be listed or read by name, so only their count
        // is reported; an archive with none gives an empty note.
        const size_t unnamed = archive_->unnamedSlots().size();
        if (!unnamed) return "";
        return std::to_string(unnamed) +
               " members have no name in the (listfile); they were not checked";
    }

  private:
    std::unique_ptr<mpq::Archive> archive_;
};

class FolderTheme : public ThemeSource {
  public:
    explicit FolderTheme(std::vector<FolderFile> files) : files_(std::move(files)) {
        // Keys are normalized member names, so lookups ignore whatever normalizedMemberName evens
        // out. When two files normalize alike, the later one in files_ wins. The pointers point
        // into files_, which this class never resizes after construction, so they stay valid.
        for (const FolderFile& f : files_) byName_[mpq::normalizedMemberName(f.name)] = &f;
    }
    bool has(const std::string& name) const override {
        return byName_.count(mpq::normalizedMemberName(name)) != 0;
    }
    bool read(const std::string& name, std::vector<uint8_t>* out,
              std::string* error) const override {
        // `name` must be one that has() accepts; for any other name at() throws std::out_of_range.
        const FolderFile* f = byName_.at(mpq::normalizedMemberName(name));
        FILE* in = std::fopen(f->localPath.c_str(), "rb");
        if (!in) {
            *error = "cannot open " + f->localPath;
            return false;
        }
        out->clear();
        // Reads in 64 KiB chunks until fread returns 0, appending each chunk to `out`.
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            out->insert(out->end(), buffer, buffer + n);
        // A 0 from fread means either end of file or a read fault; ferror tells them apart.
        const bool ok = !std::ferror(in);
        std::fclose(in);
        if (!ok) *error = "cannot read " + f->localPath;
        return ok;
    }
    std::vector<std::string> names() const override {
        std::vector<std::string> out;
        for (const FolderFile& f : files_) out.push_back(f.name);
        return out;
    }

  private:
    std::vector<FolderFile> files_;
    std::map<std::string, const FolderFile*> byName_;
};

}  // namespace

// A path that is a folder is read as loose files, and anything else is opened as an archive. An
// archive that fails to open gives the error "path: reason".
std::unique_ptr<ThemeSource> openTheme(const std::string& path, std::string* error) {
    if (isFolder(path)) {
        std::vector<FolderFile> files;
        if (!collectFolder(path, &files, error)) return nullptr;
        return std::make_unique<FolderTheme>(std::move(files));
    }
    std::string why;
    std::unique_ptr<mpq::Archive> archive = mpq::Archive::open(path, &why);
    if (!archive) {
        *error = path + ": " + why;
        return nullptr;
    }
    return std::make_unique<ArchiveTheme>(std::move(archive));
}

// Only `name` is lower-cased, so `extension` must be given in lower case. For example, "Foo.MDX"
// with ".mdx" is true, and a name shorter than the extension is false.
bool hasExtension(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

std::vector<FileFinding> checkThemeFile(const std::string& name,
                                        const std::vector<uint8_t>& bytes) {
    std::vector<FileFinding> out;
    if (hasExtension(name, ".mdx")) {
        // The game takes a model's counts and sizes as they are: any of these faults has it
        // read garbage, which ends in a crash to the desktop when a map with the model loads.
        Model model;
        // One finding per string readModel returns.
        for (const std::string& what : readModel(bytes, &model))
            out.push_back({what, "the game crashes loading it"});
    } else if (hasExtension(name, ".blp")) {
        // Texture findings carry their own effect, which describe turns into text.
        for (const TextureFinding& f : checkTexture(name, bytes))
            out.push_back({f.what, describe(f.effect)});
    }
    return out;
}

}  // namespace tools
