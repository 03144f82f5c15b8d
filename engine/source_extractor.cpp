#include "engine/source_extractor.h"

#include "engine/log_lines.h"
#include "extlib/extlib.h"
#include "toolkit/files.h"
#include "toolkit/wide_text.h"

namespace {

constexpr DWORD kFolderAttribute = FILE_ATTRIBUTE_DIRECTORY;

void makeFolderIfMissing(const Text& path, EntrySearch& search, Staging& staging) {
    if (byteLength(findEntry(path, kFolderAttribute, search)) == 0 && createFolder(path))
        staging.madeFolder(path);
}

// Makes the folder levels of `name` below the staging prefix, outermost first. The
// last piece is the file itself.
void makeFolderLevels(Staging& staging, const Text& name, EntrySearch& search) {
    if (findText(name, "\\") == -1) return;
    const NameList pieces = splitText(name, "\\");
    if (pieces.count() < 3) {
        makeFolderIfMissing(staging.pathOf(pieces.entry(1)), search, staging);
        return;
    }
    Text folderPath;
    for (int32_t j = 1; j <= pieces.count() - 1; ++j) {
        folderPath = j == 1 ? pieces.entry(1) : joinTexts(folderPath, "\\", pieces.entry(j));
        makeFolderIfMissing(staging.pathOf(folderPath), search, staging);
    }
}

// Closes the companion archive on every way out, so that a failed member leaves no
// open archive behind in the library.
class ReadArchive {
  public:
    ReadArchive() = default;
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;
    ~ReadArchive() { close(); }

    bool open(const std::wstring& path) {
        if (extlib::SFileOpenArchive(path, 0, 0, &handle_)) return true;
        handle_ = nullptr;
        return false;
    }
    void close() {
        if (handle_ != nullptr) extlib::SFileCloseArchive(handle_);
        handle_ = nullptr;
    }
    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace

bool readMember(HANDLE readHandle, const Text& memberName, ByteBuffer& member) {
    HANDLE memberHandle = nullptr;
    if (!extlib::SFileOpenFileEx(readHandle, memberName.c_str(), 0, &memberHandle)) return false;
    const int32_t size = static_cast<int32_t>(extlib::SFileGetFileSize(memberHandle, nullptr));
    // An empty member counts as a failure; a size beyond 2 GB (or the library's
    // error value) is no size a buffer can hold.
    if (size <= 0) {
        extlib::SFileCloseFile(memberHandle);
        return false;
    }
    member = zeroBytes(size);
    DWORD delivered = 0;
    const BOOL read = extlib::SFileReadFile(memberHandle, member.data(), static_cast<DWORD>(size),
                                            &delivered, nullptr);
    extlib::SFileCloseFile(memberHandle);
    // A short read would stage a file with a zero tail, which the game takes for a
    // damaged model or texture.
    return read != 0 && delivered == static_cast<DWORD>(size);
}

void beginExtraction(const std::wstring& archivePath, ActivityLog& log) {
    log.appendLocal(log_lines::local(log_lines::extractStart, textFromWide(archivePath)));
    extlib::bindArchiveFunctions();
}

Extraction extractMembers(const std::wstring& archivePath, const NameList& sourceNames,
                          Staging& staging, ActivityLog& log) {
    const Text shownPath = textFromWide(archivePath);
    Extraction result;
    // One search for every folder lookup of the call; it closes on every way out.
    EntrySearch search;
    // The prefix ends in a backslash, which the system's search never finds, so this
    // always tries to create the folder; an existing one stays as it is.
    makeFolderIfMissing(staging.prefix(), search, staging);
    extlib::SFileDestroy();
    log.appendLocal(log_lines::local(log_lines::extractOpen, shownPath));
    ReadArchive archive;
    if (!archive.open(archivePath)) {
        log.appendLocal(log_lines::local(log_lines::failed));
        result.failure = Extraction::Failure::kArchive;
        return result;
    }
    log.appendLocal(log_lines::local(log_lines::succeeded));

    result.members.reserve(static_cast<size_t>(sourceNames.count()));
    for (int32_t i = 1; i <= sourceNames.count(); ++i) {
        const Text& name = sourceNames.entry(i);
        log.appendLocal(log_lines::local(log_lines::extractMember, name));
        makeFolderLevels(staging, name, search);
        ByteBuffer member;
        if (!readMember(archive.handle(), name, member)) {
            log.appendLocal(log_lines::local(log_lines::failed));
            result.failure = Extraction::Failure::kMember;
            result.failedName = name;
            return result;
        }
        // A file cut short by a full disk must not go into the game's archive.
        const Text path = staging.pathOf(name);
        const bool existed = pathExists(path);
        const bool written = writeBytesToFile(path, member);
        // A file that was there and could not even be opened is not ours to remove.
        if (written || (!existed && pathExists(path))) staging.wroteFile(path);
        if (!written) {
            log.appendLocal(log_lines::local(log_lines::failed));
            result.failure = Extraction::Failure::kWrite;
            result.failedName = name;
            return result;
        }
        log.appendLocal(log_lines::local(log_lines::succeeded));
        result.members.push_back(std::move(member));
    }
    archive.close();
    log.appendLocal(log_lines::local(log_lines::extractEnd, shownPath));
    return result;
}

bool extractSources(const std::wstring& archivePath, const NameList& sourceNames,
                    const Text& stagingPrefix, ActivityLog& log) {
    beginExtraction(archivePath, log);
    Staging staging(stagingPrefix);
    return extractMembers(archivePath, sourceNames, staging, log).succeeded();
}
