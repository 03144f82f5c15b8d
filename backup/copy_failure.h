#pragma once
// Why a copy into the game folder cannot be made, asked of the files before the copy and
// again after a copy that failed, so its box can say why and what to do.

#include <windows.h>

#include <cstdint>
#include <string>

#include "toolkit/text.h"

enum class CopyProblem {
    kNone,               // nothing found in the way
    kSourceGone,         // the file to copy is not there
    kHeldOpen,           // another program (the game) holds the source or the destination
    kDestinationDenied,  // the file to replace is read-only, or not the program's to change
    kFolderNotWritable,  // no new file may be made in the destination's folder
    kDiskFull,           // the copy does not fit on the destination's disk
    kSourceNotWhole,     // the file to copy is not a whole archive
    kUnknown,            // the copy failed for a reason only the system's code tells
};

struct CopyDiagnosis {
    CopyProblem problem = CopyProblem::kNone;
    std::wstring file;          // the file the problem is with, when it is one file
    uint64_t missingBytes = 0;  // kDiskFull: how much more room the copy needs
    DWORD error = 0;            // kUnknown: the system's code
};

// What stands in the way of copying `source` over (or to) `destination` through a new
// file beside it. kNone when nothing does.
CopyDiagnosis diagnoseCopy(const std::wstring& source, const std::wstring& destination);

// For the player, in the program's texts: what went wrong and what to do, one line.
Text reasonText(const CopyDiagnosis& diagnosis);

// A failed job's box: its failure text, then the reason on a line of its own.
Text failureWithReason(const Text& failureText, const CopyDiagnosis& diagnosis);
