#include "toolkit/language.h"

namespace {

Language current = Language::kSimplified;

// LANGID parts, as the SDK defines them (this file also builds natively).
const uint16_t kChinesePrimary = 0x04;
const uint16_t kTaiwan = 0x01;
const uint16_t kHongKong = 0x03;
const uint16_t kMacao = 0x05;
const uint16_t kTraditionalNeutral = 0x1F;  // zh-Hant

}  // namespace

Language currentLanguage() { return current; }

void setCurrentLanguage(Language language) { current = language; }

Language languageForSystem(uint16_t uiLanguage) {
    if ((uiLanguage & 0x3FF) != kChinesePrimary) return Language::kEnglish;
    switch (uiLanguage >> 10) {
        case kTaiwan:
        case kHongKong:
        case kMacao:
        case kTraditionalNeutral:
            return Language::kTraditional;
        default:
            return Language::kSimplified;
    }
}

const char* languageTag(Language language) { return inLanguage(language, "zh-CN", "zh-TW", "en"); }

bool languageFromTag(const Text& tag, Language& language) {
    for (Language each : kLanguages) {
        if (tag == languageTag(each)) {
            language = each;
            return true;
        }
    }
    return false;
}
