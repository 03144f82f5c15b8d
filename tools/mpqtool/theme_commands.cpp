// The commands for theme makers: create, check-theme, diff.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "mpq/listfile.h"
#include "tools/create_archive.h"
#include "tools/make_samples.h"
#include "tools/mpqtool/commands.h"
#include "tools/theme_folder.h"

namespace tools {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "mpqtool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int runCreate(const std::vector<std::string>& args) {
    bool force = false;
    if (args.size() == 3) {
        if (args[2] != "--force") {
            std::fprintf(stderr, "usage: mpqtool create ARCHIVE DIR [--force]\n");
            return kUsageError;
        }
        force = true;
    }
    installFaultFromEnvironment();
    std::string error;
    if (!createArchive(args[0], args[1], force, &error)) return fail(error);
    return 0;
}

namespace {

bool endsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The first bytes a member of this name must start with for the game to load it.
const char* signatureFor(const std::string& name) {
    if (endsWithNoCase(name, ".blp")) return "BLP1";
    if (endsWithNoCase(name, ".mdx")) return "MDLX";
    return nullptr;
}

std::string printable(const std::vector<uint8_t>& bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && i < bytes.size(); ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// What a theme holds: an archive or a folder, read through the same questions.
class ThemeSource {
  public:
    virtual ~ThemeSource() = default;
    virtual bool has(const std::string& name) const = 0;
    virtual bool read(const std::string& name, std::vector<uint8_t>* out,
                      std::string* error) const = 0;
    // Names it holds that no entry uses, and a note on what cannot be named.
    virtual std::vector<std::string> names() const = 0;
    virtual std::string note() const { return ""; }
};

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
        for (const FolderFile& f : files_) byName_[mpq::normalizedMemberName(f.name)] = &f;
    }
    bool has(const std::string& name) const override {
        return byName_.count(mpq::normalizedMemberName(name)) != 0;
    }
    bool read(const std::string& name, std::vector<uint8_t>* out,
              std::string* error) const override {
        const FolderFile* f = byName_.at(mpq::normalizedMemberName(name));
        FILE* in = std::fopen(f->localPath.c_str(), "rb");
        if (!in) {
            *error = "cannot open " + f->localPath;
            return false;
        }
        out->clear();
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            out->insert(out->end(), buffer, buffer + n);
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

}  // namespace

int runCheckTheme(const std::vector<std::string>& args) {
    std::string error;
    std::unique_ptr<ThemeSource> theme = openTheme(args[0], &error);
    if (!theme) return fail(error);

    const std::vector<SampleEntry> entries = replacementEntries();
    std::set<std::string> used;
    std::map<std::string, bool> extracts;  // by normalized source name: would a run read it
    size_t good = 0;
    size_t bad = 0;
    for (const SampleEntry& e : entries) {
        const std::string key = mpq::normalizedMemberName(e.source);
        if (!used.insert(key).second) continue;
        std::string verdict;
        bool readable = false;
        std::vector<uint8_t> bytes;
        std::string why;
        if (!theme->has(e.source)) {
            verdict = "missing";
        } else if (!theme->read(e.source, &bytes, &why)) {
            verdict = "unreadable: " + why;
        } else if (bytes.empty()) {
            verdict = "empty";
        } else {
            readable = true;
            const char* signature = signatureFor(e.source);
            if (signature && (bytes.size() < 4 || std::memcmp(bytes.data(), signature, 4) != 0))
                verdict = "wrong signature: starts with \"" + printable(bytes, 4) + "\", not \"" +
                          signature + "\"";
        }
        extracts[key] = readable;
        if (verdict.empty()) {
            ++good;
            std::printf("ok           %s (%zu bytes)\n", e.source.c_str(), bytes.size());
        } else {
            ++bad;
            std::printf("FAILED       %s: %s\n", e.source.c_str(), verdict.c_str());
        }
    }
    for (const std::string& name : theme->names())
        if (!used.count(mpq::normalizedMemberName(name)))
            std::printf("unused       %s\n", name.c_str());
    const std::string note = theme->note();
    if (!note.empty()) std::printf("note         %s\n", note.c_str());

    // A run reads the entries in order and stops at the first it cannot read.
    size_t extracted = 0;
    while (extracted < entries.size() &&
           extracts[mpq::normalizedMemberName(entries[extracted].source)])
        ++extracted;
    std::printf("%zu of %zu names pass, %zu fail\n", good, used.size(), bad);
    if (extracted == entries.size()) {
        std::printf("all %zu entries of a run would extract\n", entries.size());
    } else {
        std::printf("a run would stop at entry %zu of %zu (%s)\n", extracted + 1, entries.size(),
                    entries[extracted].source.c_str());
    }
    return bad == 0 && extracted == entries.size() ? 0 : 1;
}

int runDiff(const std::vector<std::string>& args) {
    std::unique_ptr<mpq::Archive> a[2];
    std::map<std::string, std::string> names[2];  // normalized -> as listed
    for (int i = 0; i < 2; ++i) {
        std::string why;
        a[i] = mpq::Archive::open(args[i], &why);
        if (!a[i]) return fail(args[i] + ": " + why);
        for (const std::string& n : a[i]->listNames()) {
            // Bookkeeping of the archive itself, not content a theme maker put there.
            if (mpq::sameMemberName(n, mpq::kListfileName) ||
                mpq::sameMemberName(n, mpq::kAttributesName) ||
                mpq::sameMemberName(n, mpq::kSignatureName))
                continue;
            names[i].emplace(mpq::normalizedMemberName(n), n);
        }
    }
    size_t onlyA = 0, onlyB = 0, differ = 0, same = 0, unreadable = 0;
    for (const auto& [key, name] : names[0]) {
        if (!names[1].count(key)) {
            std::printf("only in A    %s\n", name.c_str());
            ++onlyA;
        }
    }
    for (const auto& [key, name] : names[1]) {
        if (!names[0].count(key)) {
            std::printf("only in B    %s\n", name.c_str());
            ++onlyB;
        }
    }
    std::vector<uint8_t> bytes[2];
    for (const auto& [key, name] : names[0]) {
        auto other = names[1].find(key);
        if (other == names[1].end()) continue;
        bool read = true;
        for (int i = 0; i < 2; ++i) {
            std::string why;
            if (!a[i]->readFile(i == 0 ? name : other->second, &bytes[i], &why)) {
                std::fprintf(stderr, "mpqtool: %s: %s: %s\n", args[i].c_str(), name.c_str(),
                             why.c_str());
                read = false;
            }
        }
        if (!read) {
            ++unreadable;
        } else if (bytes[0] != bytes[1]) {
            std::printf("differs      %s\n", name.c_str());
            ++differ;
        } else {
            ++same;
        }
    }
    std::printf("%zu only in A, %zu only in B, %zu differ, %zu the same", onlyA, onlyB, differ,
                same);
    if (unreadable) std::printf(", %zu unreadable", unreadable);
    std::printf("\n");
    return unreadable ? 1 : 0;
}

}  // namespace tools
