#include "app/transparent_label.h"

#include <string>
#include <vector>

#include "app/window_class.h"
#include "toolkit/wide_text.h"

const char kTransparentLabelClass[] = "ThemePatcherLabel";

namespace {

// Window extra bytes of a label: where its look, passed at creation, is kept.
const int kLookSlot = 0;

void paintLabel(HWND label, HDC target) {
    RECT client;
    GetClientRect(label, &client);
    HWND parent = GetParent(label);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP canvas = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ oldCanvas = SelectObject(dc, canvas);

    // What lies beneath: the parent's own picture, then each shown sibling below the
    // label, lowest first (the progress bar beneath the copy caption).
    POINT at{0, 0};
    MapWindowPoints(label, parent, &at, 1);
    RECT area{at.x, at.y, at.x + client.right, at.y + client.bottom};
    SetViewportOrgEx(dc, -at.x, -at.y, nullptr);
    SendMessageA(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    std::vector<HWND> below;
    for (HWND s = GetWindow(label, GW_HWNDNEXT); s != nullptr; s = GetWindow(s, GW_HWNDNEXT)) {
        below.push_back(s);
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        HWND sibling = *it;
        RECT frame, overlap;
        GetWindowRect(sibling, &frame);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&frame), 2);
        if (!IsWindowVisible(sibling) || !IntersectRect(&overlap, &frame, &area)) continue;
        int saved = SaveDC(dc);
        SetViewportOrgEx(dc, frame.left - at.x, frame.top - at.y, nullptr);
        RECT edge{0, 0, frame.right - frame.left, frame.bottom - frame.top};
        LONG_PTR exStyle = GetWindowLongPtrA(sibling, GWL_EXSTYLE);
        if (exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
        if (exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        POINT inner{0, 0};
        MapWindowPoints(sibling, parent, &inner, 1);
        RECT siblingClient;
        GetClientRect(sibling, &siblingClient);
        SetViewportOrgEx(dc, inner.x - at.x, inner.y - at.y, nullptr);
        IntersectClipRect(dc, 0, 0, siblingClient.right, siblingClient.bottom);
        SendMessageA(sibling, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
        RestoreDC(dc, saved);
    }
    SetViewportOrgEx(dc, 0, 0, nullptr);

    // Then only the text, on a transparent background.
    const auto* look = reinterpret_cast<const LabelLook*>(GetWindowLongPtrA(label, kLookSlot));
    int length = GetWindowTextLengthW(label);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(label, text.data(), length + 1);
    if (look != nullptr && length > 0) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, look->colour);
        HGDIOBJ oldFont = SelectObject(dc, look->font);
        RECT box = client;
        DrawTextW(dc, text.data(), length, &box, look->format);
        SelectObject(dc, oldFont);
    }

    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldCanvas);
    DeleteObject(canvas);
    DeleteDC(dc);
}

LRESULT CALLBACK labelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrA(label, kLookSlot,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = BeginPaint(label, &paint);
            paintLabel(label, dc);
            EndPaint(label, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            paintLabel(label, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_SETTEXT: {
            // What lay beneath the old text first, then the new text, at once.
            LRESULT result = DefWindowProcW(label, message, wParam, lParam);
            RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return result;
        }
        case WM_GETFONT: {
            // The look's font, as a control answers: what its text is drawn in.
            const auto* look =
                reinterpret_cast<const LabelLook*>(GetWindowLongPtrA(label, kLookSlot));
            return look != nullptr ? reinterpret_cast<LRESULT>(look->font) : 0;
        }
        case WM_NCHITTEST:
            // Clicks fall through to the banner; a label never takes the focus.
            return HTTRANSPARENT;
        default:
            break;
    }
    return DefWindowProcW(label, message, wParam, lParam);
}

}  // namespace

bool registerTransparentLabelClass(HINSTANCE instance) {
    // A Unicode window: its text is kept and drawn in UTF-16, whatever the system's code page.
    // No background brush: the label paints every pixel itself.
    static const std::wstring className = wideFromText(kTransparentLabelClass);
    const WNDCLASSEXW cls = unicodeWindowClass(instance, className, labelProc);
    return RegisterClassExW(&cls) != 0;
}
