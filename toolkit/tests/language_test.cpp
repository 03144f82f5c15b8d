#include "toolkit/language.h"

#include <gtest/gtest.h>

// The system's UI language (a Windows LANGID) picks one of the three: the Chinese of
// Taiwan, Hong Kong and Macao Traditional, the other Chinese Simplified, all else English.
TEST(Language, TheSystemsUiLanguagePicksOneOfTheThree) {
    struct Case {
        uint16_t uiLanguage;
        const char* what;
        Language expected;
    };
    const Case cases[] = {
        {0x0804, "zh-CN", Language::kSimplified},    {0x1004, "zh-SG", Language::kSimplified},
        {0x0004, "zh-Hans", Language::kSimplified},  {0x0404, "zh-TW", Language::kTraditional},
        {0x0C04, "zh-HK", Language::kTraditional},   {0x1404, "zh-MO", Language::kTraditional},
        {0x7C04, "zh-Hant", Language::kTraditional}, {0x0411, "ja-JP", Language::kEnglish},
        {0x0409, "en-US", Language::kEnglish},       {0x0412, "ko-KR", Language::kEnglish},
        {0x0C0A, "es-ES", Language::kEnglish},       {0x0000, "neutral", Language::kEnglish},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languageForSystem(c.uiLanguage), c.expected) << c.what;
    }
}

// The settings file's values: each language's tag reads back as that language, and
// nothing else reads as any.
TEST(Language, SettingsTagsReadBackAndNothingElseDoes) {
    for (Language language : kLanguages) {
        Language read = Language::kSimplified;
        EXPECT_TRUE(languageFromTag(languageTag(language), read)) << languageTag(language);
        EXPECT_EQ(read, language);
    }
    EXPECT_STREQ(languageTag(Language::kSimplified), "zh-CN");
    EXPECT_STREQ(languageTag(Language::kTraditional), "zh-TW");
    EXPECT_STREQ(languageTag(Language::kEnglish), "en");
    for (const char* other : {"", "zh-cn", "zh", "en-US", "ja", " en", "zh-TW "}) {
        Language read = Language::kEnglish;
        EXPECT_FALSE(languageFromTag(other, read)) << '"' << other << '"';
        EXPECT_EQ(read, Language::kEnglish) << "a value that is none leaves the language";
    }
}

// Simplified Chinese until the program chooses, and the chosen one after.
TEST(Language, TextsFollowTheCurrentLanguage) {
    EXPECT_EQ(currentLanguage(), Language::kSimplified);
    EXPECT_STREQ(say("还原", "還原", "Restore"), "还原");
    setCurrentLanguage(Language::kEnglish);
    EXPECT_STREQ(say("还原", "還原", "Restore"), "Restore");
    setCurrentLanguage(Language::kTraditional);
    EXPECT_STREQ(say("还原", "還原", "Restore"), "還原");
    setCurrentLanguage(Language::kSimplified);
}
