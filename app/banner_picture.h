#pragma once

#include <windows.h>

// The picture box that shows the banner, stretched once to its size, under the controls
// that live on it. It paints every pixel itself and passes what those controls report
// (commands, colour requests) on to its parent.
extern const char kBannerPictureClass[];

// Registers the picture box's window class. Its creation parameter is the banner
// (an HBITMAP of the box's size, or null for the button face alone), which stays the
// caller's to delete after the box is gone.
bool registerBannerPictureClass(HINSTANCE instance);

// The banner resource scaled to width x height for the screen, or null when the
// resource cannot be loaded.
HBITMAP loadScaledBanner(HINSTANCE instance, int width, int height);
