#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/staging.h"
#include "toolkit/byte_buffer.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// How an extraction ended, and what it unpacked.
struct Extraction {
    enum class Failure {
        kNone,
        kArchive,  // the companion archive cannot be opened
        kMember,   // `failedName` is missing from it, empty, or cannot be read whole
        kWrite,    // `failedName` cannot be written whole into the staging folder
    };
    Failure failure = Failure::kNone;
    Text failedName;
    // Entry i - 1 holds what source name i unpacked to; complete only without a failure.
    std::vector<ByteBuffer> members;

    bool succeeded() const { return failure == Failure::kNone; }
};

// The start of an extraction: its start line (the path as code page 936 text), then the
// archive library's functions bound all together, so a library lacking one ends the
// program here, before any file is made.
void beginExtraction(const std::wstring& archivePath, ActivityLog& log);

// The rest: makes the staging folder when missing, opens the archive and unpacks every
// name of `sourceNames` into the staging folder + name, making the name's folder levels
// outermost first, logging each step. Stops at the first member that cannot be read
// whole or written whole. `staging` learns every folder made and file written.
Extraction extractMembers(const std::wstring& archivePath, const NameList& sourceNames,
                          Staging& staging, ActivityLog& log);

// Both of the above into `stagingPrefix`. True when every member was unpacked.
bool extractSources(const std::wstring& archivePath, const NameList& sourceNames,
                    const Text& stagingPrefix, ActivityLog& log);

// Reads the whole member `memberName` of the open archive into `member`, replacing
// what it held. False when the member cannot be opened or read, is empty, or the
// library delivers fewer bytes than its size.
bool readMember(HANDLE readHandle, const Text& memberName, ByteBuffer& member);
