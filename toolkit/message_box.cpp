#include "toolkit/message_box.h"

void showMessage(const Text& text, UINT iconFlag, const Text& title) {
    const char* shownTitle = title.empty() ? "信息：" : title.c_str();
    MessageBoxA(nullptr, text.c_str(), shownTitle, MB_OK | iconFlag | MB_TASKMODAL);
}
