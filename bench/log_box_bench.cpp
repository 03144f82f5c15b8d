// Log box benchmark (Windows, under Wine with a display): what one append to the activity
// log costs, taken apart. The real main window is created and shown; the appends of two
// whole runs (the same texts a successful run logs) go into its log box, by the program's
// own append and by variants that leave out one piece each, so each piece's share shows.
// Between appends the thread is kept busy for a while, as the archive work keeps it; that
// time is not counted.
//   log_box_bench [REPETITIONS] [WORK-MS] [VARIANTS]
// REPETITIONS applies to the program's own append; each variant runs once.
// VARIANTS limits the table to its first rows (the program's own append is the first).
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/main_window.h"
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

void insertAtEnd(HWND log, const Text& text) {
    SendMessageA(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

struct Variant {
    const char* name;
    std::function<void(HWND, const Text&)> append;  // null: the program's own append
};

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double workMs = argc > 2 ? std::atof(argv[2]) : 2.0;
    const size_t rows = argc > 3 ? static_cast<size_t>(std::max(1, std::atoi(argv[3]))) : 100;

    MainWindow window{MainWindowEvents()};
    if (!window.create()) {
        std::printf("cannot create the main window\n");
        return 1;
    }
    window.show();
    HWND log = window.control(logBox);
    const std::vector<Text> texts = runAppends();

    const Variant variants[] = {
        {"program's append", nullptr},
        {"length+caret+scroll+insert+paint",
         [](HWND box, const Text& text) {
             int end = GetWindowTextLengthA(box);
             SendMessageA(box, EM_SETSEL, end, end);
             SendMessageA(box, EM_SCROLLCARET, 0, 0);
             insertAtEnd(box, text);
             UpdateWindow(box);
         }},
        {"  without paint",
         [](HWND box, const Text& text) {
             int end = GetWindowTextLengthA(box);
             SendMessageA(box, EM_SETSEL, end, end);
             SendMessageA(box, EM_SCROLLCARET, 0, 0);
             insertAtEnd(box, text);
         }},
        {"  without scroll",
         [](HWND box, const Text& text) {
             int end = GetWindowTextLengthA(box);
             SendMessageA(box, EM_SETSEL, end, end);
             insertAtEnd(box, text);
             UpdateWindow(box);
         }},
        {"  without length (caret past end)",
         [](HWND box, const Text& text) {
             SendMessageA(box, EM_SETSEL, INT_MAX, INT_MAX);
             SendMessageA(box, EM_SCROLLCARET, 0, 0);
             insertAtEnd(box, text);
             UpdateWindow(box);
         }},
        {"caret past end+insert only",
         [](HWND box, const Text& text) {
             SendMessageA(box, EM_SETSEL, INT_MAX, INT_MAX);
             insertAtEnd(box, text);
         }},
        {"redraw off: caret past end+insert",
         [](HWND box, const Text& text) {
             SendMessageA(box, WM_SETREDRAW, FALSE, 0);
             SendMessageA(box, EM_SETSEL, INT_MAX, INT_MAX);
             insertAtEnd(box, text);
             SendMessageA(box, WM_SETREDRAW, TRUE, 0);
             RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
         }},
        {"redraw off: insert, paint",
         [](HWND box, const Text& text) {
             SendMessageA(box, WM_SETREDRAW, FALSE, 0);
             SendMessageA(box, EM_SETSEL, INT_MAX, INT_MAX);
             insertAtEnd(box, text);
             SendMessageA(box, WM_SETREDRAW, TRUE, 0);
             RedrawWindow(box, nullptr, nullptr,
                          RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
         }},
        {"length+caret+insert",
         [](HWND box, const Text& text) {
             int end = GetWindowTextLengthA(box);
             SendMessageA(box, EM_SETSEL, end, end);
             insertAtEnd(box, text);
         }},
    };

    // Once unmeasured: the first text drawn in a fresh window pays for font set-up.
    for (const Text& text : texts) window.append(text);
    std::printf("%zu appends per run, %.1f ms of work between appends (not counted)\n",
                texts.size(), workMs);
    std::printf("%-36s %14s %14s\n", "ms per append (median)", "first run", "second run");
    for (const Variant& variant : variants) {
        if (&variant - variants >= static_cast<std::ptrdiff_t>(rows)) break;
        std::vector<double> perRun[2];
        // The variants cost tens of milliseconds an append: one pass each, whose figures are
        // already means over a run's appends.
        const int passes = variant.append ? 1 : repetitions;
        for (int rep = 0; rep < passes; ++rep) {
            SetWindowTextA(log, "");
            UpdateWindow(log);
            for (int run = 0; run < 2; ++run) {
                double spent = 0;
                for (const Text& text : texts) {
                    const double start = nowMs();
                    if (variant.append) {
                        variant.append(log, text);
                    } else {
                        window.append(text);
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
