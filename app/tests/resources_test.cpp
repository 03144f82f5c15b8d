// What ThemePatcher.exe carries: the nine-image icon, the banner, the manifest and
// the version, read from the built file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <utility>

#include "assets/resource_ids.h"
#include "toolkit/files.h"

namespace {

#pragma pack(push, 2)
// Packed to 2 bytes so one entry is 14 bytes, the stride the icon test steps by; `id` names the
// RT_ICON resource holding that image.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Loads the built program as a data file from the run folder, so its resources can be read while
// none of its code runs; each test loads it afresh.
class ProgramFile : public testing::Test {
  protected:
    void SetUp() override {
        module = LoadLibraryExA(joinTexts(runFolder(), "\\ThemePatcher.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }

    // Returns null and leaves `size` untouched when the resource is absent; otherwise the pointer
    // stays valid only until TearDown frees the module.
    const BYTE* resource(LPCSTR type, LPCSTR name, DWORD* size) const {
        HRSRC found = FindResourceA(module, name, type);
        if (found == nullptr) return nullptr;
        *size = SizeofResource(module, found);
        return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    }

    HMODULE module = nullptr;
};

}  // namespace

TEST_F(ProgramFile, MainIconHasNineImagesOfThreeSizesInThreeDepths) {
    DWORD size = 0;
    const BYTE* group = resource(RT_GROUP_ICON, MAKEINTRESOURCEA(TP_ICON_MAIN), &size);
    ASSERT_NE(group, nullptr);
    // The group starts with a 6-byte header (reserved, type, count), so the count is at offset 4
    // and the entries follow from offset 6.
    WORD count = *reinterpret_cast<const WORD*>(group + 4);
    ASSERT_EQ(count, 9);
    // All entries must lie inside the resource: for 9 entries, 6 + 14 × 9 = 132 bytes.
    ASSERT_GE(size, 6u + 14u * count);
    std::set<std::pair<int, int>> images;
    for (WORD i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const IconGroupEntry*>(group + 6 + 14 * i);
        images.insert({e->width, e->bitCount});
        DWORD imageSize = 0;
        const BYTE* image = resource(RT_ICON, MAKEINTRESOURCEA(e->id), &imageSize);
        ASSERT_NE(image, nullptr);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image);
        EXPECT_EQ(header->biWidth, e->width);
        // An icon image's height counts both the colour mask and the transparency mask, so a
        // 32-pixel image reports 64.
        EXPECT_EQ(header->biHeight, 2 * e->width);
        EXPECT_EQ(header->biBitCount, e->bitCount);
    }
    EXPECT_EQ(
        images,
        (std::set<std::pair<int, int>>{
            {48, 4}, {48, 8}, {48, 32}, {32, 4}, {32, 8}, {32, 32}, {16, 4}, {16, 8}, {16, 32}}));
}

TEST_F(ProgramFile, BannerIsAnUncompressed32BitPictureOf741By269) {
    DWORD size = 0;
    const BYTE* banner = resource(RT_BITMAP, MAKEINTRESOURCEA(TP_BITMAP_BANNER), &size);
    ASSERT_NE(banner, nullptr);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(banner);
    EXPECT_EQ(header->biWidth, 741);
    EXPECT_EQ(header->biHeight, 269);
    EXPECT_EQ(header->biBitCount, 32);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    // A 40-byte header plus 741 × 269 pixels of 4 bytes each, 797,316 bytes, gives at least
    // 797,356 bytes.
    EXPECT_GE(size, 40u + 741u * 269u * 4u);
}

TEST_F(ProgramFile, ManifestAsksForCommonControls6AndAVersionIsPresent) {
    DWORD size = 0;
    // Resource type 24 is RT_MANIFEST, and id 1 is the manifest for the program itself.
    const BYTE* manifest = resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), &size);
    ASSERT_NE(manifest, nullptr);
    std::string text(reinterpret_cast<const char*>(manifest), size);
    EXPECT_THAT(text, testing::HasSubstr("Microsoft.Windows.Common-Controls"));
    EXPECT_THAT(text, testing::HasSubstr("version=\"6.0.0.0\""));

    const BYTE* version = resource(RT_VERSION, MAKEINTRESOURCEA(VS_VERSION_INFO), &size);
    ASSERT_NE(version, nullptr);
    // A version resource must hold more than the fixed file info alone.
    EXPECT_GT(size, sizeof(VS_FIXEDFILEINFO));
}
