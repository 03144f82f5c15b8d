// An SFmpq.dll that has the first export the engine calls and nothing else, for the
// report of an export that cannot be bound.
#include <windows.h>

#include <type_traits>

#include "contract/outside_libraries.h"

extern "C" BOOL WINAPI SFileDestroy() { return TRUE; }
static_assert(std::is_same_v<decltype(&SFileDestroy), contract::SFileDestroyFn>);
