// An SFmpq.dll that has the first export the engine calls and nothing else, for the
// report of an export that cannot be bound.
#include <windows.h>

extern "C" BOOL WINAPI SFileDestroy() { return TRUE; }
