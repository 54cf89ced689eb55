// The toolbar commands' pure rules: the choice packets word by word, the help pages, the
// host mode that fits a monitor, the quick links' cookie text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugin/controller/toolbar_command_rules.h"

namespace {

using namespace controller_rules;

// Writes each byte as two lowercase hex digits separated by spaces: {0x39, 0x01} gives "39 01",
// and an empty packet gives "".
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : bytes) {
        if (!hex.empty())
            hex += ' ';
        // The high nibble comes first, then the low one.
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Each packet is a little-endian 4-byte type, a 4-byte total length, then the payload. Monitor key
// 0 and terminal session 0xFFFFFFFF give empty packets. The extended list sends the whole 8-byte
// key (length 16, so -2 becomes fe followed by seven ff), while the plain list sends only the low
// 32 bits (length 12).
TEST(ControllerRules, ChoicePacketsAreLittleEndianWordsAndNothingForNoChoice)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        const char* hex;
    } cases[] = {
        {"monitor 0", MonitorChoicePacket(0, true), ""},
        {"monitor 0, plain list", MonitorChoicePacket(0, false), ""},
        {"64-bit key, extended list", MonitorChoicePacket(0x100000002LL, true),
         "39 01 00 00 10 00 00 00 02 00 00 00 01 00 00 00"},
        {"64-bit key, plain list: the low half", MonitorChoicePacket(0x100000002LL, false),
         "36 01 00 00 0c 00 00 00 02 00 00 00"},
        {"negative key", MonitorChoicePacket(-2, true), "39 01 00 00 10 00 00 00 fe ff ff ff ff ff ff ff"},
        {"no terminal session", TerminalServerChoicePacket(0xFFFFFFFF), ""},
        {"terminal session 5", TerminalServerChoicePacket(5), "34 01 00 00 0c 00 00 00 05 00 00 00"},
        {"terminal session 0", TerminalServerChoicePacket(0), "34 01 00 00 0c 00 00 00 00 00 00 00"},
    };
    // Every case is checked, and a failure reports its name.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.packet), c.hex) << c.name;
}

TEST(ControllerRules, HelpPagesForBrandSubTypesZeroToThreeOnly)
{
    for (int type = 0; type < 4; ++type) {
        ASSERT_NE(HelpPageAddress(type), nullptr);
        EXPECT_EQ(std::wstring(HelpPageAddress(type)), L"/help/remote-control-" + std::to_wstring(type) + L".html");
    }
    // Negative and large types, up to INT_MAX, give no page.
    for (int type : {-1, 4, 7, 0x7FFFFFFF})
        EXPECT_EQ(HelpPageAddress(type), nullptr) << type;
}

// An exact entry wins. Otherwise the largest area that fits wins, or the smallest area if none
// fits, and ties go to the later entry. For example, in 500 x 500, the fitting areas 400x100 and
// 200x200 both equal 40000, so 200x200 is chosen. Empty or unequal lists give no mode.
TEST(ControllerRules, TheHostModeThatFitsTheMonitor)
{
    const std::vector<uint32_t> widths = {800, 1024, 1280};
    const std::vector<uint32_t> heights = {600, 768, 1024};
    struct Case {
        const char* name;
        std::vector<uint32_t> widths, heights;
        long monitorWidth, monitorHeight;
        std::optional<ScreenMode> expected;
    } cases[] = {
        {"exact", widths, heights, 1280, 1024, ScreenMode{1280, 1024}},
        {"largest that fits", widths, heights, 1100, 900, ScreenMode{1024, 768}},
        {"none fits: the smallest", widths, heights, 640, 480, ScreenMode{800, 600}},
        {"none fits, equal areas: the later", {300, 200, 900}, {200, 300, 900}, 100, 100, ScreenMode{200, 300}},
        {"equal areas that fit: the later", {400, 200, 300}, {100, 200, 100}, 500, 500, ScreenMode{200, 200}},
        {"an exact entry wins over a larger fitting one", {1000, 640}, {1000, 480}, 640, 480, ScreenMode{640, 480}},
        {"areas beyond 32 bits", {70000, 65536}, {70000, 65536}, 100000, 45000, ScreenMode{65536, 65536}},
        {"no monitor: the smallest", widths, heights, 0, 0, ScreenMode{800, 600}},
        {"empty lists", {}, {}, 1280, 1024, std::nullopt},
        {"lists of different lengths", {800, 1024}, {600}, 1280, 1024, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ScreenMode> mode = MatchHostMode(c.widths, c.heights, c.monitorWidth, c.monitorHeight);
        // ASSERT stops the loop before a missing expected value could be dereferenced.
        ASSERT_EQ(mode.has_value(), c.expected.has_value()) << c.name;
        if (mode) {
            EXPECT_EQ(mode->width, c.expected->width) << c.name;
            EXPECT_EQ(mode->height, c.expected->height) << c.name;
        }
    }
}

// The text is the signed decimal form of the 32-bit value: 0x80000005 is 2147483653, and
// 2147483653 minus 2^32 gives -2147483643. Reading it back restores the same bits. Non-numeric or
// empty text gives 0.
TEST(ControllerRules, QuickLinksKeepTheir32BitsThroughTheSignedText)
{
    EXPECT_STREQ(QuickLinksCookieText(0x80000005).GetString(), L"-2147483643");
    EXPECT_STREQ(QuickLinksCookieText(0x10C00).GetString(), L"68608");
    for (DWORD dword : {0x80000005u, 0u, 0xFFFFFFFFu, 0x10C00u})
        EXPECT_EQ(QuickLinksFromCookieText(QuickLinksCookieText(dword)), dword);
    EXPECT_EQ(QuickLinksFromCookieText(L"abc"), 0u);
    EXPECT_EQ(QuickLinksFromCookieText(L""), 0u);
}

}  // namespace
