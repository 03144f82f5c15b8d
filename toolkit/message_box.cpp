#include "toolkit/message_box.h"

#include "toolkit/wide_text.h"

void showMessage(const Text& text, UINT iconFlag, const Text& title) {
    const std::wstring shownTitle = wideFromText(title.empty() ? Text("信息：") : title);
    MessageBoxW(nullptr, wideFromText(text).c_str(), shownTitle.c_str(),
                MB_OK | iconFlag | MB_TASKMODAL);
}
