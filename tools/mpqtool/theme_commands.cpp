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
#include "tools/blp/blp.h"
#include "tools/samples/create_archive.h"
#include "tools/samples/make_samples.h"
#include "tools/mpqtool/commands.h"
#include "tools/mpqtool/theme_source.h"
#include "tools/samples/theme_folder.h"

namespace tools {
namespace {

// Prints "mpqtool: " plus the message to stderr and returns 1, so a command can return fail(...)
// directly as its exit status.
int fail(const std::string& message) {
    std::fprintf(stderr, "mpqtool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int runCreate(const std::vector<std::string>& args) {
    bool force = false;
    // A third argument is accepted only if it is exactly "--force"; anything else, such as
    // "--forse", prints usage and returns kUsageError.
    if (args.size() == 3) {
        if (args[2] != "--force") {
            std::fprintf(stderr, "usage: mpqtool create ARCHIVE DIR [--force]\n");
            return kUsageError;
        }
        force = true;
    }
    // Installed just before createArchive, so any fault the environment asks for lands among the
    // archive's file operations.
    installFaultFromEnvironment();
    std::string error;
    if (!createArchive(args[0], args[1], force, &error)) return fail(error);
    return 0;
}

namespace {

// The first bytes a member of this name must start with for the game to load it.
const char* signatureFor(const std::string& name) {
    // Names of any other type get null and skip the signature check.
    if (hasExtension(name, ".blp")) return "BLP1";
    if (hasExtension(name, ".mdx")) return "MDLX";
    return nullptr;
}

// Keeps the first `n` bytes, at most all of them; printable ASCII other than '"' and '\\' stays,
// and every other byte becomes \xHH, so the result fits on one line inside quotes. Example: 'M',
// 'D', 0x00, 'X' gives "MD\x00X".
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

}  // namespace

// Judges each distinct source name once, in entry order: missing, then unreadable, then empty,
// then a wrong signature, and only then checkThemeFile's findings. Prints one line per name, lists
// theme files no entry uses, and ends by saying how far a run would get.
int runCheckTheme(const std::vector<std::string>& args) {
    std::string error;
    std::unique_ptr<ThemeSource> theme = openTheme(args[0], &error);
    if (!theme) return fail(error);

    const std::vector<SampleEntry> entries = replacementEntries();
    std::set<std::string> used;
    std::map<std::string, bool> extracts;  // by normalized source name: would a run read it
    size_t good = 0;
    size_t bad = 0;
    std::vector<std::string> undecoded;
    for (const SampleEntry& e : entries) {
        const std::string key = mpq::normalizedMemberName(e.source);
        // Entries sharing a source, compared by normalized name, are judged once, which is why 84
        // entries report 78 names.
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
        // Records only whether the bytes could be read, so a wrong signature still counts as
        // extracting and a run is not stopped by it.
        extracts[key] = readable;
        // Signed files are read as the game reads them: each fault on a line of its own, with
        // what the game does about it.
        std::vector<FileFinding> findings;
        // Content checks run only on files that read and passed the earlier checks, so each name
        // gets either one verdict or its findings.
        if (readable && verdict.empty()) findings = checkThemeFile(e.source, bytes);
        if (verdict.empty() && findings.empty()) {
            ++good;
            std::printf("ok           %s (%zu bytes)\n", e.source.c_str(), bytes.size());
        } else {
            ++bad;
            if (!verdict.empty())
                std::printf("FAILED       %s: %s\n", e.source.c_str(), verdict.c_str());
            for (const FileFinding& f : findings)
                std::printf("FAILED       %s: %s; %s\n", e.source.c_str(), f.what.c_str(),
                            f.effect.c_str());
        }
        // JPEG-coded textures are only noted, not failed, when this build cannot decode them.
        if (!jpegDecodingAvailable() && hasExtension(e.source, ".blp") && bytes.size() > 4 &&
            bytes[4] == kBlpCompressionJpeg)
            undecoded.push_back(e.source);
    }
    for (const std::string& name : theme->names())
        if (!used.count(mpq::normalizedMemberName(name)))
            std::printf("unused       %s\n", name.c_str());
    const std::string note = theme->note();
    if (!note.empty()) std::printf("note         %s\n", note.c_str());
    for (const std::string& name : undecoded)
        std::printf(
            "note         %s: JPEG-coded; this build checked its layout but decoded no "
            "level (the Linux build of mpqtool does)\n",
            name.c_str());

    // A run reads the entries in order and stops at the first it cannot read.
    size_t extracted = 0;
    // Counts the leading entries whose source reads. Example: entry 1's model is missing, so
    // `extracted` stays 0 and the report says entry 1.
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
    // Succeeds only when every name passes and a run would extract all entries.
    return bad == 0 && extracted == entries.size() ? 0 : 1;
}

// Members are matched by normalized name, so names differing only in case pair up; std::map
// iteration prints each section sorted by that key.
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
            // Each side is read under its own listed spelling of the name.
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
    // Differences alone still give status 0; only a shared member that cannot be read makes it 1.
    return unreadable ? 1 : 0;
}

}  // namespace tools
