// Log box benchmark (Windows, under Wine with a display): what one append to the activity
// log costs, taken apart. The program's log box control is made and shown as the main window
// holds it, alone in a plain window; the appends of two whole runs (the same texts a
// successful run logs) go into it, by the log box's own append and by variants that leave
// out one piece each, so each piece's share shows. Between appends the thread is kept busy
// for a while, as the archive work keeps it; that time is not counted.
//   log_box_bench [REPETITIONS] [WORK-MS] [VARIANTS]
// REPETITIONS applies to the program's own append; each variant runs once.
// VARIANTS limits the table to its first rows (the program's own append is the first).
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/log_box.h"
#include "bench/figures.h"
#include "engine/log_lines.h"
#include "engine/replacement_list.h"

namespace {

using bench::median;
using bench::nowMs;

// The texts one successful run appends, in order.
std::vector<Text> runAppends() {
    ReplacementList list;
    buildReplacementList(replacementListText(), list.sourceNames, list.targetNames);
    const Text kelmo = "kelmo.mpq";
    const Text patch = "C:\\Program Files\\Warcraft III\\War3Patch.mpq";
    std::vector<Text> texts = {"地形修改开始...\r\n", log_lines::extractStart(kelmo),
                               log_lines::extractOpen(kelmo), log_lines::kSucceeded};
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        texts.push_back(log_lines::extractMember(list.sourceNames.entry(i)));
        texts.push_back(log_lines::kSucceeded);
    }
    texts.push_back(log_lines::extractEnd(kelmo));
    texts.push_back(log_lines::updateStart(patch));
    texts.push_back(log_lines::updateOpen(patch));
    texts.push_back(log_lines::kSucceeded);
    for (int32_t i = 1; i <= list.sourceNames.count(); ++i) {
        texts.push_back(
            log_lines::updateFile(list.sourceNames.entry(i), patch, list.targetNames.entry(i)));
        texts.push_back(log_lines::kSucceeded);
    }
    for (const Text& line :
         {log_lines::updateDelete(), Text(log_lines::kSucceeded), log_lines::updateCompact(patch),
          Text(log_lines::kSucceeded), log_lines::updateEnd(patch), Text("地形修改完成!\r\n")}) {
        texts.push_back(line);
    }
    return texts;
}

void busy(double milliseconds) {
    const double until = nowMs() + milliseconds;
    while (nowMs() < until) {
    }
}

// The pieces an append may be made of, in the order it makes them: the caret put at the
// text's length (else past the end), the box scrolled to it, the insert, the paint.
enum Piece : unsigned { kLength = 1, kScroll = 2, kPaint = 4 };

void appendInPieces(HWND box, const Text& text, unsigned pieces) {
    const int end = pieces & kLength ? GetWindowTextLengthA(box) : INT_MAX;
    SendMessageA(box, EM_SETSEL, end, end);
    if (pieces & kScroll) SendMessageA(box, EM_SCROLLCARET, 0, 0);
    SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    if (pieces & kPaint) UpdateWindow(box);
}

// The insert with the box's drawing switched off, then the whole box invalidated with
// `redraw` beside.
void appendWithRedrawOff(HWND box, const Text& text, UINT redraw) {
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    SendMessageA(box, EM_SETSEL, INT_MAX, INT_MAX);
    SendMessageA(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | redraw);
}

struct Variant {
    const char* name;
    enum { kLogBox, kPieces, kRedrawOff } how;
    unsigned detail;  // the pieces, or the further redraw flags
};

// The log box as the main window holds it: an edit box of its size and font, its messages
// handed to the LogBox before the box's own procedure sees them.
const int kBoxLeft = 3, kBoxTop = 152, kBoxWidth = 472, kBoxHeight = 132;
LogBox* benchLogBox = nullptr;
WNDPROC boxOwnProc = nullptr;

LRESULT CALLBACK underTheBox(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    if (benchLogBox->takeMessage(message)) return 0;
    return CallWindowProcW(boxOwnProc, box, message, wParam, lParam);
}

// The box in a shown plain window of the main window's size; null when the system refuses
// either.
HWND makeLogBox(LogBox& logBox) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.hInstance = instance;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = L"LogBoxBench";
    if (RegisterClassExW(&cls) == 0) return nullptr;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, cls.lpszClassName, L"log_box_bench",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0,
                                  485, 316, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return nullptr;
    HWND box = CreateWindowExW(LogBox::kExStyle, L"EDIT", L"",
                               WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | LogBox::kStyle, kBoxLeft,
                               kBoxTop, kBoxWidth, kBoxHeight, window, nullptr, instance, nullptr);
    if (box == nullptr) return nullptr;
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    logBox.attach(box);
    benchLogBox = &logBox;
    boxOwnProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(underTheBox)));
    ShowWindow(window, SW_SHOWNORMAL);
    // The focus stays off the box, as the window gives it to the game folder box.
    UpdateWindow(window);
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double workMs = argc > 2 ? std::atof(argv[2]) : 2.0;
    const size_t rows = argc > 3 ? static_cast<size_t>(std::max(1, std::atoi(argv[3]))) : 100;

    LogBox logBox;
    HWND log = makeLogBox(logBox);
    if (log == nullptr) {
        std::printf("cannot create the log box\n");
        return 1;
    }
    const std::vector<Text> texts = runAppends();

    const Variant variants[] = {
        {"program's append", Variant::kLogBox, 0},
        {"length+caret+scroll+insert+paint", Variant::kPieces, kLength | kScroll | kPaint},
        {"  without paint", Variant::kPieces, kLength | kScroll},
        {"  without scroll", Variant::kPieces, kLength | kPaint},
        {"  without length (caret past end)", Variant::kPieces, kScroll | kPaint},
        {"caret past end+insert only", Variant::kPieces, 0},
        {"redraw off: caret past end+insert", Variant::kRedrawOff, 0},
        {"redraw off: insert, paint", Variant::kRedrawOff, RDW_UPDATENOW},
        {"length+caret+insert", Variant::kPieces, kLength},
    };

    // Once unmeasured: the first text drawn in a fresh window pays for font set-up.
    for (const Text& text : texts) logBox.append(text);
    std::printf("%zu appends per run, %.1f ms of work between appends (not counted)\n",
                texts.size(), workMs);
    std::printf("%-36s %14s %14s\n", "ms per append (median)", "first run", "second run");
    for (const Variant& variant : variants) {
        if (&variant - variants >= static_cast<std::ptrdiff_t>(rows)) break;
        std::vector<double> perRun[2];
        // The variants cost tens of milliseconds an append: one pass each, whose figures are
        // already means over a run's appends.
        const int passes = variant.how == Variant::kLogBox ? repetitions : 1;
        for (int rep = 0; rep < passes; ++rep) {
            SetWindowTextA(log, "");
            UpdateWindow(log);
            for (int run = 0; run < 2; ++run) {
                double spent = 0;
                for (const Text& text : texts) {
                    const double start = nowMs();
                    switch (variant.how) {
                        case Variant::kLogBox:
                            logBox.append(text);
                            break;
                        case Variant::kPieces:
                            appendInPieces(log, text, variant.detail);
                            break;
                        case Variant::kRedrawOff:
                            appendWithRedrawOff(log, text, variant.detail);
                            break;
                    }
                    spent += nowMs() - start;
                    busy(workMs);
                }
                perRun[run].push_back(spent / static_cast<double>(texts.size()));
                // What the completion box would let through: pending paints and input.
                MSG message;
                while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&message);
                    DispatchMessageA(&message);
                }
            }
        }
        std::printf("%-36s %14.3f %14.3f\n", variant.name, median(perRun[0]), median(perRun[1]));
        std::fflush(stdout);
    }
    return 0;
}
