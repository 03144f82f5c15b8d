// Fuzz target: any bytes as the player's patch archive, put through the patcher's two sessions
// (store two members and close; reopen, delete (attributes), compact and close). Whatever the
// bytes, the file must afterwards be the old archive or a valid new one:
// - a step that fails leaves the file as it was before that step (open, add, compact) or
//   before the session (close);
// - a session that closes leaves an archive the reader opens, in which every member stored
//   reads back exactly and every other member that read before reads the same;
// - no temporary file stays beside the archive.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "mpq/archive.h"
#include "mpq/listfile.h"
#include "mpq/update/tests/program_flags.h"
#include "mpq/update/update_session.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Contents = std::map<std::string, Bytes>;

using mpq::test_support::kDeflate;
using mpq::test_support::kLevel;
using mpq::test_support::kProgramAdd;
using mpq::test_support::kProgramOpen;
// Present in most patch archives, so it usually replaces a member.
constexpr const char* kCommonName = "Units\\HumanUnitFunc.txt";
constexpr const char* kNewName = "Textures\\fuzz\\new.blp";

[[noreturn]] void violated(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "invariant violated: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

void check(bool ok, const char* what, const std::string& detail = "") {
    if (!ok) violated(what, detail);
}

// One folder per process, in memory when the machine has /dev/shm, removed at exit.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string base = std::filesystem::is_directory("/dev/shm")
                               ? "/dev/shm"
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/fuzz_mpq_update.XXXXXX";
        if (!mkdtemp(pattern.data())) violated("cannot make a scratch folder", pattern);
        dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Bytes readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes out(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
    return out;
}

void writeAll(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out.flush()) violated("cannot write the input", path);
}

void expectOnlyArchive(const Scratch& s) {
    for (const auto& e : std::filesystem::directory_iterator(s.dir))
        check(e.path().filename() == "patch.mpq", "a file was left beside the archive",
              e.path().filename().string());
}

bool internalName(const std::string& name) {
    return mpq::sameMemberName(name, mpq::kListfileName) ||
           mpq::sameMemberName(name, mpq::kAttributesName) ||
           mpq::sameMemberName(name, mpq::kSignatureName);
}

// Members that read by name, the internal files aside (they are rewritten on purpose).
Contents readable(const mpq::Archive& archive) {
    Contents out;
    for (const std::string& name : archive.listNames()) {
        if (internalName(name)) continue;
        Bytes data;
        if (archive.readFile(name, &data, nullptr)) out[mpq::normalizedMemberName(name)] = data;
    }
    return out;
}

// A committed session: the reader opens the result, `stored` reads back exactly, and the
// members that read before read the same (those `stored` replaced aside).
void expectValid(const std::string& path, const Contents& before, const Contents& stored,
                 const char* when) {
    std::string error;
    auto archive = mpq::Archive::open(path, &error);
    if (!archive) violated(when, "the reader cannot open the result: " + error);
    for (const auto& [name, data] : stored) {
        Bytes got;
        check(archive->readFile(name, &got, &error), when, name + " does not read: " + error);
        check(got == data, when, name + " reads back different bytes");
    }
    for (const auto& [key, data] : before) {
        bool replaced = false;
        for (const auto& [name, ignored] : stored)
            replaced = replaced || mpq::normalizedMemberName(name) == key;
        if (replaced) continue;
        Bytes got;
        check(archive->readFile(key, &got, &error), when, key + " no longer reads: " + error);
        check(got == data, when, key + " reads different bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    const std::string path = (scratch.dir / "patch.mpq").string();
    writeAll(path, data, size);
    const Bytes original(data, data + size);

    Contents before;
    std::string existingName = kCommonName;
    {
        auto archive = mpq::Archive::open(path, nullptr);
        if (archive) {
            before = readable(*archive);
            // A member the archive really has, so that replacing is tried on every input.
            for (const std::string& name : archive->listNames()) {
                if (before.count(mpq::normalizedMemberName(name))) {
                    existingName = name;
                    break;
                }
            }
        }
    }
    // Small, but more than one sector of the smallest sector size.
    Bytes member(1500);
    for (size_t i = 0; i < member.size(); ++i) member[i] = uint8_t("grass dirt rock"[i % 15] ^ i);
    Bytes other(300, 'x');

    // Session one: store, close.
    std::string error;
    auto session = mpq::UpdateSession::open(path, kProgramOpen, &error);
    if (!session) {
        check(readAll(path) == original, "a failed open changed the file");
        expectOnlyArchive(scratch);
        return 0;
    }
    Contents stored;
    for (const auto& [name, bytes] :
         {std::pair<std::string, const Bytes&>{existingName, member}, {kNewName, other}}) {
        const Bytes was = readAll(path);
        if (session->addBytes(bytes, name, kProgramAdd, kDeflate, kLevel, &error))
            stored[name] = bytes;
        else
            check(readAll(path) == was, "a failed add changed the file", name + ": " + error);
    }
    if (!session->close(&error)) {
        session.reset();
        check(readAll(path) == original, "a failed close left a changed file", error);
        expectOnlyArchive(scratch);
        return 0;
    }
    session.reset();
    expectOnlyArchive(scratch);
    expectValid(path, before, stored, "after storing");

    // Session two: delete (attributes) (it may be missing), compact, close.
    {
        auto archive = mpq::Archive::open(path, nullptr);
        before = readable(*archive);
    }
    const Bytes committed = readAll(path);
    session = mpq::UpdateSession::open(path, kProgramOpen, &error);
    if (!session) {
        check(readAll(path) == committed, "a failed reopen changed the file");
        expectOnlyArchive(scratch);
        return 0;
    }
    session->deleteFile(mpq::kAttributesName, 0, nullptr);
    const bool compacted = session->compact(&error);
    if (!compacted) {
        check(readAll(path) == committed, "a failed compaction changed the file", error);
        expectOnlyArchive(scratch);
    }
    // The patcher closes either way; after a failed compaction that commits the deletion.
    if (!session->close(&error)) {
        session.reset();
        check(readAll(path) == committed, "a failed close left a changed file", error);
        check(!compacted, "a compacted archive failed to close", error);
    }
    session.reset();
    expectOnlyArchive(scratch);
    expectValid(path, before, {}, compacted ? "after compaction" : "after a failed compaction");
    return 0;
}
