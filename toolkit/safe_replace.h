#pragma once
// A file replaced so that a crash, a power cut or a full disk at any instant leaves the old
// file or the new one whole, never a cut one: the new bytes are made in a partial file
// beside it, flushed to disk, and one write-through move puts them in place. The players'
// README names the partial files this leaves when cut short (KelmoCon.inf.partial,
// War3Patch.mpq.kelmo.partial, War3Patch.mpq.restore.partial) and says they may go.

#include <string>

// "<path>.partial": where the new bytes of `path` are made unless a caller names another.
std::wstring partialPathOf(const std::wstring& path);

// Removes the file at `path`, a read-only mark first (a copy of a read-only file is
// read-only itself). True when nothing is at the path afterwards; a folder there stays and
// gives false.
bool removeFileAt(const std::wstring& path);

// What becomes of a file already at the destination of commitPartialFile.
enum class ExistingFile {
    kReplace,  // replaced wherever the system's move replaces it
    // Replaced only when it may be written and nobody (the game) holds it open. Asked
    // before the move, so the refusal does not rest on what the system's rename allows:
    // Wine's refuses a file held open without shared deletion, as Windows does.
    kReplaceWhenFree,
    kKeep,  // never replaced: the move fails
};

// Puts the finished file at `partial` in place: flushes it to disk (read-only or not), then
// moves it to `destination` in one write-through step, so after a power cut the destination
// is never a name over bytes that were still in the cache. On failure the destination is as
// it was, nothing is left at `partial`, and the system's last error is the failed step's.
bool commitPartialFile(const std::wstring& partial, const std::wstring& destination,
                       ExistingFile existing);
