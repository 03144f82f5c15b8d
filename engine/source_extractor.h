#pragma once

#include <windows.h>

#include <string>

#include "engine/activity_log.h"
#include "toolkit/byte_buffer.h"
#include "toolkit/name_list.h"
#include "toolkit/text.h"

// Unpacks every name of `sourceNames` from the archive at `archivePath` into
// `stagingPrefix` + name, making the name's folder levels outermost first, and logs
// each step (the path as code page 936 text). Stops at the first member that cannot be
// read. True when all were unpacked.
bool extractSources(const std::wstring& archivePath, const NameList& sourceNames,
                    const Text& stagingPrefix, ActivityLog& log);

// Reads the whole member `memberName` of the open archive into `member`, replacing
// what it held. False when the member cannot be opened or read, or is empty.
bool readMember(HANDLE readHandle, const Text& memberName, ByteBuffer& member);
