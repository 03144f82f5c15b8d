#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/text.h"

// The language the program speaks: every text it shows exists in three, as code page 936
// bytes (the traditional characters are in it too; English is ASCII), so the way a text
// reaches the screen is the same for all three. Simplified Chinese is the program's own
// and the default; the program chooses at start and the player may switch while it runs.
enum class Language { kSimplified, kTraditional, kEnglish };
const Language kLanguages[] = {Language::kSimplified, Language::kTraditional, Language::kEnglish};

// The language texts are made in now. Simplified Chinese until the program sets another.
Language currentLanguage();
void setCurrentLanguage(Language language);

// The language for the system's UI language (a Windows LANGID): Chinese of Taiwan, Hong
// Kong and Macao reads Traditional, the other Chinese Simplified, anything else English.
Language languageForSystem(uint16_t uiLanguage);

// The settings file's names for the three: "zh-CN", "zh-TW", "en". False for any other.
const char* languageTag(Language language);
bool languageFromTag(const Text& tag, Language& language);

// One text in three languages, the Simplified one first: the one for `language`.
inline const char* inLanguage(Language language, const char* simplified, const char* traditional,
                              const char* english) {
    switch (language) {
        case Language::kTraditional:
            return traditional;
        case Language::kEnglish:
            return english;
        case Language::kSimplified:
            break;
    }
    return simplified;
}

// The same in the current language.
inline const char* say(const char* simplified, const char* traditional, const char* english) {
    return inLanguage(currentLanguage(), simplified, traditional, english);
}

// A text that can be made again in another language: what the activity log keeps, so a
// switch can show its earlier lines in the new one.
using LocalText = std::function<Text(Language)>;
