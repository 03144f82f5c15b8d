#include "toolkit/message_box.h"

#include "toolkit/language.h"
#include "toolkit/wide_text.h"

namespace {

Text titleOrDefault(const Text& title) {
    return title.empty() ? Text(say("信息：", "訊息：", "Information")) : title;
}

}  // namespace

void showMessage(const Text& text, UINT iconFlag, const Text& title) {
    const std::wstring shownTitle = wideFromText(titleOrDefault(title));
    MessageBoxW(nullptr, wideFromText(text).c_str(), shownTitle.c_str(),
                MB_OK | iconFlag | MB_TASKMODAL);
}

bool askYesNo(const Text& text, UINT iconFlag, const Text& title, bool defaultNo) {
    const std::wstring shownTitle = wideFromText(titleOrDefault(title));
    const UINT style =
        MB_YESNO | iconFlag | MB_TASKMODAL | (defaultNo ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    return MessageBoxW(nullptr, wideFromText(text).c_str(), shownTitle.c_str(), style) == IDYES;
}
