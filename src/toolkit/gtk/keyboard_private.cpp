#include "toolkit/gtk/keyboard_private.h"

#include <algorithm>
#include <array>

#include "toolkit/log.h"

namespace Toolkit {

namespace {

// The keys that are not ranges, grouped by virtual-key code.
constexpr KeyMapping kSingles[] = {
    {0xFF69, 0x03},  // VK_CANCEL: Cancel
    {0xFF08, 0x08},  // VK_BACK: BackSpace
    {0xFE20, 0x09}, {0xFF09, 0x09}, {0xFF89, 0x09},  // VK_TAB: ISO_Left_Tab, Tab, KP_Tab
    {0xFF0B, 0x0C},  // VK_CLEAR: Clear
    {0xFF0A, 0x0D}, {0xFF0D, 0x0D}, {0xFF8D, 0x0D},  // VK_RETURN: Linefeed, Return, KP_Enter
    {0xFFE6, 0x10},  // VK_SHIFT: Shift_Lock
    {0xFF13, 0x13}, {0xFF6B, 0x13},  // VK_PAUSE: Pause, Break
    {0xFFE5, 0x14},  // VK_CAPITAL: Caps_Lock
    {0xFF1B, 0x1B},  // VK_ESCAPE: Escape
    {0x20, 0x20}, {0xFF80, 0x20},  // VK_SPACE: space, KP_Space
    {0xFF55, 0x21}, {0xFF9A, 0x21},  // VK_PRIOR: Prior, KP_Prior
    {0xFF56, 0x22}, {0xFF9B, 0x22},  // VK_NEXT: Next, KP_Next
    {0xFF57, 0x23}, {0xFF9C, 0x23},  // VK_END: End, KP_End
    {0xFF50, 0x24}, {0xFF58, 0x24}, {0xFF95, 0x24}, {0xFF9D, 0x24},  // VK_HOME: Home, Begin, KP_Home, KP_Begin
    {0xFF51, 0x25}, {0xFF96, 0x25},  // VK_LEFT: Left, KP_Left
    {0xFF52, 0x26}, {0xFF97, 0x26},  // VK_UP: Up, KP_Up
    {0xFF53, 0x27}, {0xFF98, 0x27},  // VK_RIGHT: Right, KP_Right
    {0xFF54, 0x28}, {0xFF99, 0x28},  // VK_DOWN: Down, KP_Down
    {0xFF60, 0x29},  // VK_SELECT: Select
    {0xFF15, 0x2A}, {0xFF61, 0x2A},  // VK_PRINT: Sys_Req, Print
    {0xFF62, 0x2B},  // VK_EXECUTE: Execute
    {0xFF63, 0x2D}, {0xFF9E, 0x2D},  // VK_INSERT: Insert, KP_Insert
    {0xFF9F, 0x2E}, {0xFFFF, 0x2E},  // VK_DELETE: KP_Delete, Delete
    {0xFF6A, 0x2F},  // VK_HELP: Help
    {0x29, 0x30},  // key '0': parenright
    {0x21, 0x31},  // key '1': exclam
    {0x40, 0x32},  // key '2': at
    {0x23, 0x33},  // key '3': numbersign
    {0x24, 0x34},  // key '4': dollar
    {0x25, 0x35},  // key '5': percent
    {0x5E, 0x36},  // key '6': asciicircum
    {0x26, 0x37},  // key '7': ampersand
    {0x2A, 0x38},  // key '8': asterisk
    {0x28, 0x39},  // key '9': parenleft
    {0xFFEB, 0x5B},  // VK_LWIN: Super_L
    {0xFFEC, 0x5C},  // VK_RWIN: Super_R
    {0xFF67, 0x5D},  // VK_APPS: Menu
    {0xFFAA, 0x6A},  // VK_MULTIPLY: KP_Multiply
    {0xFFAB, 0x6B},  // VK_ADD: KP_Add
    {0xFFAC, 0x6C},  // VK_SEPARATOR: KP_Separator
    {0xFFAD, 0x6D},  // VK_SUBTRACT: KP_Subtract
    {0xFFAE, 0x6E},  // VK_DECIMAL: KP_Decimal
    {0xFFAF, 0x6F},  // VK_DIVIDE: KP_Divide
    {0xFF91, 0x70},  // VK_F1: KP_F1
    {0xFF92, 0x71},  // VK_F2: KP_F2
    {0xFF93, 0x72},  // VK_F3: KP_F3
    {0xFF94, 0x73},  // VK_F4: KP_F4
    {0xFF7F, 0x90},  // VK_NUMLOCK: Num_Lock
    {0xFF14, 0x91},  // VK_SCROLL: Scroll_Lock
    {0xFFBD, 0x92},  // VK_OEM_NEC_EQUAL: KP_Equal
    {0xFFE1, 0xA0},  // VK_LSHIFT: Shift_L
    {0xFFE2, 0xA1},  // VK_RSHIFT: Shift_R
    {0xFFE3, 0xA2},  // VK_LCONTROL: Control_L
    {0xFFE4, 0xA3},  // VK_RCONTROL: Control_R
    {0xFFE7, 0xA4}, {0xFFE9, 0xA4},  // VK_LMENU: Meta_L, Alt_L
    {0xFFE8, 0xA5}, {0xFFEA, 0xA5},  // VK_RMENU: Meta_R, Alt_R
    {0x3A, 0xBA}, {0x3B, 0xBA},  // VK_OEM_1: colon, semicolon
    {0x2B, 0xBB}, {0x3D, 0xBB},  // VK_OEM_PLUS: plus, equal
    {0x2C, 0xBC}, {0x3C, 0xBC},  // VK_OEM_COMMA: comma, less
    {0x2D, 0xBD}, {0x5F, 0xBD},  // VK_OEM_MINUS: minus, underscore
    {0x2E, 0xBE}, {0x3E, 0xBE},  // VK_OEM_PERIOD: period, greater
    {0x2F, 0xBF}, {0x3F, 0xBF},  // VK_OEM_2: slash, question
    {0x60, 0xC0}, {0x7E, 0xC0},  // VK_OEM_3: grave, asciitilde
    {0x5B, 0xDB}, {0x7B, 0xDB},  // VK_OEM_4: bracketleft, braceleft
    {0x5C, 0xDC}, {0x7C, 0xDC},  // VK_OEM_5: backslash, bar
    {0x5D, 0xDD}, {0x7D, 0xDD},  // VK_OEM_6: bracketright, braceright
    {0x22, 0xDE}, {0x27, 0xDE},  // VK_OEM_7: quotedbl, apostrophe
};

// Runs of keysyms whose codes run in step.
struct KeyRange {
    unsigned int firstKeysym;
    unsigned int lastKeysym;
    unsigned int firstVirtualKey;
};

constexpr KeyRange kRanges[] = {
    {0x30, 0x39, 0x30},      // the digits: keys '0' to '9'
    {0x41, 0x5A, 0x41},      // A to Z: keys 'A' to 'Z'
    {0x61, 0x7A, 0x41},      // a to z: the same keys
    {0xFFB0, 0xFFB9, 0x60},  // KP_0 to KP_9: VK_NUMPAD0 to VK_NUMPAD9
    {0xFFBE, 0xFFD5, 0x70},  // F1 to F24 (also L1-L10, R1-R4): VK_F1 to VK_F24
};

constexpr size_t RangeEntries()
{
    size_t count = 0;
    for (const KeyRange& range : kRanges)
        count += range.lastKeysym - range.firstKeysym + 1;
    return count;
}

constexpr size_t kTableSize = std::size(kSingles) + RangeEntries();

constexpr std::array<KeyMapping, kTableSize> BuildTable()
{
    std::array<KeyMapping, kTableSize> table{};
    size_t n = 0;
    for (const KeyMapping& mapping : kSingles)
        table[n++] = mapping;
    for (const KeyRange& range : kRanges)
        for (unsigned int keysym = range.firstKeysym; keysym <= range.lastKeysym; ++keysym)
            table[n++] = {keysym, range.firstVirtualKey + (keysym - range.firstKeysym)};
    std::sort(table.begin(), table.end(),
              [](const KeyMapping& a, const KeyMapping& b) { return a.keysym < b.keysym; });
    return table;
}

constexpr std::array<KeyMapping, kTableSize> kTable = BuildTable();

constexpr bool KeysymsAreUnique()
{
    for (size_t i = 1; i < kTable.size(); ++i)
        if (kTable[i - 1].keysym == kTable[i].keysym)
            return false;
    return true;
}

static_assert(kTableSize == 195, "the key table maps exactly 195 keysyms");
static_assert(KeysymsAreUnique(), "a keysym is listed twice");

}  // namespace

unsigned int KeyboardPrivate::lookup(unsigned int keysym)
{
    const auto* it = std::lower_bound(kTable.begin(), kTable.end(), keysym,
                                      [](const KeyMapping& m, unsigned int k) { return m.keysym < k; });
    return it != kTable.end() && it->keysym == keysym ? it->virtualKey : 0;
}

unsigned int KeyboardPrivate::convert(unsigned int keysym)
{
    const unsigned int code = lookup(keysym);
    TK_LOG(" GDK code: %u (%x), Windows code: %u (%x)\n", keysym, keysym, code, code);
    return code;
}

const KeyMapping* KeyboardPrivate::begin()
{
    return kTable.data();
}

const KeyMapping* KeyboardPrivate::end()
{
    return kTable.data() + kTable.size();
}

}  // namespace Toolkit
