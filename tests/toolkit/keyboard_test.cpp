// The key table: the documented cases, exactly 195 mapped keysyms in the whole keysym
// space, and only keysyms that X knows by name.
#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include "toolkit/gtk/keyboard_private.h"
#include "toolkit/keyboard.h"
#include "toolkit_test_support.h"

namespace {

using Toolkit::Keyboard;
using Toolkit::KeyboardPrivate;

TEST(Keyboard, DocumentedCases)
{
    const struct {
        const char* name;
        unsigned int keysym;
        unsigned int virtualKey;
    } cases[] = {
        {"a", 0x61, 0x41},
        {"A", 0x41, 0x41},
        {"exclam", 0x21, 0x31},
        {"asciitilde", 0x7E, 0xC0},
        {"grave", 0x60, 0xC0},
        {"F11", 0xFFC8, 0x7A},
        {"F12", 0xFFC9, 0x7B},
        {"F24", 0xFFD5, 0x87},
        {"F25", 0xFFD6, 0},
        {"Print", 0xFF61, 0x2A},
        {"Sys_Req", 0xFF15, 0x2A},
        {"ISO_Level3_Shift", 0xFE03, 0},
        {"Mode_switch", 0xFF7E, 0},
        {"KP_Begin", 0xFF9D, 0x24},
        {"KP_Equal", 0xFFBD, 0x92},
        {"EuroSign", 0x20AC, 0},
        {"Hyper_L", 0xFFED, 0},
        {"dead_acute", 0xFE51, 0},
        {"eacute", 0xE9, 0},
        {"Cyrillic_a", 0x6C1, 0},
        {"VoidSymbol", 0xFFFFFF, 0},
        {"KP_5", 0xFFB5, 0x65},
        {"F1", 0xFFBE, 0x70},
        {"KP_F1", 0xFF91, 0x70},
        {"Delete", 0xFFFF, 0x2E},
        {"space", 0x20, 0x20},
        {"Alt_R", 0xFFEA, 0xA5},
        {"not a keysym", 0x12345678, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Keyboard::convert(c.keysym), c.virtualKey) << c.name;
        // Asking again gives the same: an unknown keysym is not remembered differently.
        EXPECT_EQ(Keyboard::convert(c.keysym), c.virtualKey) << c.name;
    }
    EXPECT_EQ(Keyboard::instance(), Keyboard::instance());
}

TEST(Keyboard, ExactlyThe195MappedKeysymsInTheKeysymSpace)
{
    // Every keysym X defines lies in one of these blocks: the classic 16-bit keysyms,
    // VoidSymbol, the Unicode keysyms (0x1000000 + code point) and the vendor keysyms.
    const struct {
        unsigned int first, last;
    } blocks[] = {{0, 0xFFFF}, {0xFFFFFF, 0xFFFFFF}, {0x1000000, 0x110FFFF}, {0x10000000, 0x1008FFFF}};
    size_t mapped = 0;
    for (const auto& block : blocks)
        for (unsigned int keysym = block.first; keysym <= block.last; ++keysym)
            mapped += KeyboardPrivate::lookup(keysym) != 0;
    EXPECT_EQ(mapped, 195u);
    EXPECT_EQ(KeyboardPrivate::size(), 195u);
}

TEST(Keyboard, EveryMappedKeysymHasAnXName)
{
    for (const auto* m = KeyboardPrivate::begin(); m != KeyboardPrivate::end(); ++m) {
        EXPECT_NE(gdk_keyval_name(m->keysym), nullptr) << std::hex << m->keysym;
        EXPECT_NE(m->virtualKey, 0u);
    }
}

TEST(Keyboard, EachConversionIsLogged)
{
    toolkit_test::LogHome home;
    EXPECT_EQ(Keyboard::convert(0xFFC8), 0x7Au);
    EXPECT_EQ(Keyboard::convert(0xFFC8), 0x7Au);
    EXPECT_EQ(home.logCount(" GDK code: 65480 (ffc8), Windows code: 122 (7a)\n"), 2u);
    EXPECT_EQ(Keyboard::convert(0x20AC), 0u);
    EXPECT_TRUE(home.logContains(" GDK code: 8364 (20ac), Windows code: 0 (0)\n"));
}

}  // namespace
