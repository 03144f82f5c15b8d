// Skin.dll: the program asks for a skin at start and looks at no result. We know of
// no skin format worth reading, so both calls accept their arguments, do nothing,
// and the window keeps the plain look of the system.

#include <windows.h>

#include <type_traits>

#include "contract/outside_libraries.h"

extern "C" {

int WINAPI SkinH_AttachEx(LPCSTR skinPath, LPCSTR password) {
    (void)skinPath;
    (void)password;
    return 0;
}

int WINAPI SkinH_SetAero(int enable) {
    (void)enable;
    return 0;
}

}  // extern "C"

// Both exports have exactly the type the program binds them with.
static_assert(std::is_same_v<decltype(&SkinH_AttachEx), contract::SkinH_AttachExFn>);
static_assert(std::is_same_v<decltype(&SkinH_SetAero), contract::SkinH_SetAeroFn>);
