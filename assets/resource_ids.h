#pragma once
// Resource numbers shared by the resource script and the window code. The icon has
// the lowest number, so it is also the executable's own icon.
#define TP_ICON_MAIN 1
#define TP_BITMAP_BANNER 101
