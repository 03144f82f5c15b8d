/*
 * Provides a child window class that shows one banner bitmap over a button-face fill, plus a
 * helper that loads the banner resource and stretches it once to a given size. The caller passes
 * the result of loadScaledBanner as the box's creation parameter. The window procedure stores it
 * in the box's extra bytes and reads it back on every paint. Commands and colour requests from the
 * controls inside the box go to its parent. registerBannerPictureClass must have succeeded before
 * any box of kBannerPictureClass is created.
 */
#include "app/banner_picture.h"

#include "assets/resource_ids.h"

const char kBannerPictureClass[] = "ThemePatcherPicture";

namespace {

// Window extra bytes of the box: the banner it was created with.
const int kBannerSlot = 0;

// WM_NCCREATE is the first message that carries the creation parameter, so every later paint finds
// the banner; a null parameter is stored too and only skips the copy.
LRESULT CALLBACK pictureProc(HWND picture, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrA(picture, kBannerSlot,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
            break;
        // Reporting the background as erased, with no class brush, leaves all drawing to WM_PAINT,
        // which fills every pixel, so nothing flickers between an erase and the copy.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT paint{};
            HDC dc =
                message == WM_PAINT ? BeginPaint(picture, &paint) : reinterpret_cast<HDC>(wParam);
            RECT client;
            GetClientRect(picture, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            auto banner = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(picture, kBannerSlot));
            if (banner != nullptr) {
                HDC from = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(from, banner);
                // A one-to-one copy from the top left, because the banner was already scaled to
                // the box's size.
                BitBlt(dc, 0, 0, client.right, client.bottom, from, 0, 0, SRCCOPY);
                SelectObject(from, old);
                DeleteDC(from);
            }
            if (message == WM_PAINT) EndPaint(picture, &paint);
            return 0;
        }
        // The controls on the banner report to the window, which handles them all.
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            // The parent's reply is returned as the box's own, so a brush chosen by the parent
            // reaches the control that asked.
            return SendMessageA(GetParent(picture), message, wParam, lParam);
        default:
            break;
    }
    return DefWindowProcA(picture, message, wParam, lParam);
}

}  // namespace

bool registerBannerPictureClass(HINSTANCE instance) {
    WNDCLASSEXA cls{};
    cls.cbSize = sizeof cls;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // Room for exactly one LONG_PTR, the banner at offset kBannerSlot.
    cls.cbWndExtra = sizeof(LONG_PTR);
    // No background brush: the box paints every pixel itself.
    cls.lpszClassName = kBannerPictureClass;
    cls.lpfnWndProc = pictureProc;
    return RegisterClassExA(&cls) != 0;
}

HBITMAP loadScaledBanner(HINSTANCE instance, int width, int height) {
    HBITMAP source = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(TP_BITMAP_BANNER),
                                                     IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (source == nullptr) return nullptr;
    BITMAP info{};
    GetObjectA(source, sizeof info, &info);
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP banner = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, banner);
    // HALFTONE averages the pixels it shrinks instead of dropping them. SetBrushOrgEx follows
    // because the brush origin must be set again after choosing HALFTONE.
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // Each DC gets its old bitmap back before it is deleted; the stretched banner belongs to the
    // caller, and only the loaded source is deleted here.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    DeleteObject(source);
    return banner;
}
