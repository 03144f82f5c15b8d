// Stands in for SFmpq.dll in the engine tests: every call is written down with its
// arguments and its result, and any one call can be made to return a chosen value.
// Handles are named by kind and serial number ("read1", "member3", "update2"), so a
// test sees which handle each call was given. A member holds its own name as bytes.

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <type_traits>

#include "contract/outside_libraries.h"

namespace {

enum HandleKind : uintptr_t { kRead = 0x10000, kMember = 0x20000, kUpdate = 0x30000 };

struct State {
    std::string calls;
    // export name -> which call of it (1-based) -> the result it gives instead
    std::map<std::string, std::map<DWORD, DWORD>> results;
    std::map<std::string, DWORD> callCounts;
    std::map<uintptr_t, std::string> memberNames;
    DWORD serials[3] = {};
};

State& state() {
    static State s;
    return s;
}

HANDLE newHandle(HandleKind kind) {
    DWORD& serial = state().serials[kind / 0x10000 - 1];
    return reinterpret_cast<HANDLE>(kind + ++serial);
}

std::string handleName(HANDLE handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0) return "0";
    const char* kinds[] = {"read", "member", "update"};
    const uintptr_t kind = value / 0x10000;
    if (kind >= 1 && kind <= 3) return kinds[kind - 1] + std::to_string(value % 0x10000);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(value));
    return hex;
}

std::string text(LPCSTR value) { return value != nullptr ? "\"" + std::string(value) + "\"" : "0"; }
std::string address(const void* value) { return value != nullptr ? "&" : "0"; }
std::string number(DWORD value) { return std::to_string(value); }

// The result of this call: the one a test asked for, or the usual one.
DWORD resultOf(const std::string& name, DWORD usual) {
    State& s = state();
    const DWORD call = ++s.callCounts[name];
    auto chosen = s.results.find(name);
    if (chosen == s.results.end()) return usual;
    auto result = chosen->second.find(call);
    return result != chosen->second.end() ? result->second : usual;
}

void record(const std::string& name, const std::string& arguments, const std::string& result) {
    state().calls += name + "(" + arguments + ") = " + result + "\n";
}

}  // namespace

extern "C" {

BOOL WINAPI SFileDestroy() {
    const BOOL result = resultOf("SFileDestroy", TRUE);
    record("SFileDestroy", "", number(result));
    return result;
}

BOOL WINAPI SFileOpenArchive(LPCSTR path, DWORD priority, DWORD flags, HANDLE* archive) {
    const BOOL result = resultOf("SFileOpenArchive", TRUE);
    HANDLE handle = result ? newHandle(kRead) : nullptr;
    if (archive != nullptr) *archive = handle;
    record("SFileOpenArchive",
           text(path) + "," + number(priority) + "," + number(flags) + "," + address(archive),
           result ? handleName(handle) : "0");
    return result;
}

BOOL WINAPI SFileCloseArchive(HANDLE archive) {
    const BOOL result = resultOf("SFileCloseArchive", TRUE);
    record("SFileCloseArchive", handleName(archive), number(result));
    return result;
}

BOOL WINAPI SFileOpenFileEx(HANDLE archive, LPCSTR name, DWORD scope, HANDLE* member) {
    const BOOL result = resultOf("SFileOpenFileEx", TRUE);
    HANDLE handle = result ? newHandle(kMember) : nullptr;
    if (result) state().memberNames[reinterpret_cast<uintptr_t>(handle)] = name ? name : "";
    if (member != nullptr) *member = handle;
    record("SFileOpenFileEx",
           handleName(archive) + "," + text(name) + "," + number(scope) + "," + address(member),
           result ? handleName(handle) : "0");
    return result;
}

DWORD WINAPI SFileGetFileSize(HANDLE member, LPDWORD sizeHigh) {
    const std::string& content = state().memberNames[reinterpret_cast<uintptr_t>(member)];
    const DWORD result = resultOf("SFileGetFileSize", static_cast<DWORD>(content.size()));
    record("SFileGetFileSize", handleName(member) + "," + address(sizeHigh), number(result));
    return result;
}

BOOL WINAPI SFileReadFile(HANDLE member, LPVOID buffer, DWORD count, LPDWORD read,
                          LPOVERLAPPED overlapped) {
    const BOOL result = resultOf("SFileReadFile", TRUE);
    const std::string& content = state().memberNames[reinterpret_cast<uintptr_t>(member)];
    DWORD copied = 0;
    if (result && buffer != nullptr) {
        copied = count < content.size() ? count : static_cast<DWORD>(content.size());
        CopyMemory(buffer, content.data(), copied);
    }
    if (read != nullptr) *read = copied;
    record("SFileReadFile",
           handleName(member) + "," + address(buffer) + "," + number(count) + "," + address(read) +
               "," + address(overlapped),
           number(result));
    return result;
}

BOOL WINAPI SFileCloseFile(HANDLE member) {
    const BOOL result = resultOf("SFileCloseFile", TRUE);
    record("SFileCloseFile", handleName(member), number(result));
    return result;
}

HANDLE WINAPI MpqOpenArchiveForUpdate(LPCSTR path, DWORD flags, DWORD maxMembers) {
    // A chosen result of 0xFFFFFFFF gives the invalid handle value.
    const DWORD opened = resultOf("MpqOpenArchiveForUpdate", TRUE);
    HANDLE handle = opened == 0xFFFFFFFF ? INVALID_HANDLE_VALUE
                    : opened != 0        ? newHandle(kUpdate)
                                         : nullptr;
    record("MpqOpenArchiveForUpdate", text(path) + "," + number(flags) + "," + number(maxMembers),
           handleName(handle));
    return handle;
}

BOOL WINAPI MpqAddFileToArchiveEx(HANDLE archive, LPCSTR localPath, LPCSTR name, DWORD flags,
                                  DWORD compression, DWORD level) {
    const BOOL result = resultOf("MpqAddFileToArchiveEx", TRUE);
    record("MpqAddFileToArchiveEx",
           handleName(archive) + "," + text(localPath) + "," + text(name) + "," + number(flags) +
               "," + number(compression) + "," + number(level),
           number(result));
    return result;
}

BOOL WINAPI MpqCloseUpdatedArchive(HANDLE archive, DWORD unused) {
    const BOOL result = resultOf("MpqCloseUpdatedArchive", TRUE);
    record("MpqCloseUpdatedArchive", handleName(archive) + "," + number(unused), number(result));
    return result;
}

BOOL WINAPI MpqCompactArchive(HANDLE archive) {
    const BOOL result = resultOf("MpqCompactArchive", TRUE);
    record("MpqCompactArchive", handleName(archive), number(result));
    return result;
}

BOOL WINAPI MpqDeleteFileWithLocale(HANDLE archive, LPCSTR name, LCID locale) {
    // A chosen result of 0xFFFFFFFE fails as a member that is not there; 0 as a refusal.
    const DWORD chosen = resultOf("MpqDeleteFileWithLocale", TRUE);
    const BOOL result = chosen == 0xFFFFFFFE ? FALSE : static_cast<BOOL>(chosen);
    record("MpqDeleteFileWithLocale", handleName(archive) + "," + text(name) + "," + number(locale),
           number(result));
    if (!result) SetLastError(chosen == 0xFFFFFFFE ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return result;
}

// The stand-in has exactly the types the program binds.
CONTRACT_CHECK_SFMPQ_EXPORTS();

// Forgets every call, chosen result and handle.
void WINAPI RecorderReset() { state() = State(); }

// The `call`-th call (from 1, counted since the last reset) of `exportName` returns
// `result`; for the open calls a result of 0 also means no handle.
void WINAPI RecorderSetResult(LPCSTR exportName, DWORD call, DWORD result) {
    state().results[exportName][call] = result;
}

// One line per call so far: "Name(arguments) = result".
LPCSTR WINAPI RecorderCalls() { return state().calls.c_str(); }
}
