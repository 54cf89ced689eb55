// The key table of the on-screen keyboard's "us" layout: where each key lies on the
// 800 x 200 pictures, the virtual-key code it sends, whether it is sticky, and the labels
// the pictures show in normal and shift mode (code page 437 bytes). The keyboard builds
// its layout from it and the art generator draws the pictures from it, so the two
// cannot disagree. Plain data: no GTK.
#pragma once

namespace Toolkit {

// One key of the table: its place and width on the pictures, the code it sends, whether it is
// sticky, and the labels it shows in normal and shift mode.
struct VirtualKeySpec {
    // Rises in table order and differs for every entry, but is not consecutive: it skips between
    // rows, for example from 16 to 19 and from 67 to 73.
    int index;
    // x, y and width are picture pixels measured from the top left. Every key is kVirtualKeyHeight
    // tall. Most keys are 44 wide; the wider ones are 66, 77, 99 and the 332-pixel space bar.
    int x;
    int y;
    int width;
    // Not unique: both Shift keys send 16 and both Ctrl keys send 17, so a key must be found by
    // its position or index, not by its code.
    int code;
    // True for exactly six entries: the two Shift keys, the two Ctrl keys, Alt and AltGr.
    bool sticky;
    // Non-ASCII escapes are code page 437 bytes. The space bar's labels are empty, and keys with
    // no shifted meaning repeat the same label in both modes.
    const char* label;       // normal picture
    const char* shiftLabel;  // shift picture
};

// Every key fits inside the picture: 755 + 44 = 799 < 800 on the right edge, and 166 + 33 = 199 <
// 200 on the bottom row.
inline constexpr int kVirtualKeyboardWidth = 800;
inline constexpr int kVirtualKeyboardHeight = 200;
// Also the row pitch: the rows start at y 1, 34, 67, 100, 133 and 166, each 33 below the previous
// one.
inline constexpr int kVirtualKeyHeight = 33;
// Must match the number of entries. The rows hold 16 + 17 + 17 + 13 + 13 + 11 = 87. A shorter list
// would leave zero-filled specs at the end, and a longer one does not compile.
inline constexpr int kUsLayoutKeyCount = 87;

// constexpr, so the keyboard and the art generator read the same compile-time data.
inline constexpr VirtualKeySpec kUsLayoutKeys[kUsLayoutKeyCount] = {
    // Row 1: y 1.
    {1, 1, 1, 44, 27, false, "Esc", "Esc"},
    {2, 67, 1, 44, 112, false, "F1", "F1"},
    {3, 111, 1, 44, 113, false, "F2", "F2"},
    {4, 156, 1, 44, 114, false, "F3", "F3"},
    {5, 200, 1, 44, 115, false, "F4", "F4"},
    {6, 267, 1, 44, 116, false, "F5", "F5"},
    {7, 311, 1, 44, 117, false, "F6", "F6"},
    {8, 356, 1, 44, 118, false, "F7", "F7"},
    {9, 400, 1, 44, 119, false, "F8", "F8"},
    {10, 467, 1, 44, 120, false, "F9", "F9"},
    {11, 511, 1, 44, 121, false, "F10", "F10"},
    {12, 555, 1, 44, 122, false, "F11", "F11"},
    {13, 600, 1, 44, 123, false, "F12", "F12"},
    {14, 666, 1, 44, 42, false, "Prt", "Prt"},
    {15, 711, 1, 44, 145, false, "Scr", "Scr"},
    {16, 755, 1, 44, 19, false, "Pau", "Pau"},
    // Row 2: y 34.
    {19, 1, 34, 44, 192, false, "`", "~"},
    {20, 45, 34, 44, 49, false, "1", "!"},
    {21, 89, 34, 44, 50, false, "2", "@"},
    {22, 134, 34, 44, 51, false, "3", "#"},
    {23, 178, 34, 44, 52, false, "4", "$"},
    {24, 222, 34, 44, 53, false, "5", "%"},
    {25, 267, 34, 44, 54, false, "6", "^"},
    {26, 311, 34, 44, 55, false, "7", "&"},
    {27, 356, 34, 44, 56, false, "8", "*"},
    {28, 400, 34, 44, 57, false, "9", "("},
    {29, 444, 34, 44, 48, false, "0", ")"},
    {30, 489, 34, 44, 189, false, "-", "_"},
    {31, 533, 34, 44, 146, false, "=", "+"},
    {32, 578, 34, 66, 8, false, "\x1b Back", "\x1b Back"},
    {33, 666, 34, 44, 45, false, "Ins", "Ins"},
    {34, 711, 34, 44, 36, false, "Home", "Home"},
    {35, 755, 34, 44, 33, false, "PgUp", "PgUp"},
    // Row 3: y 67.
    {37, 1, 67, 66, 9, false, "Tab", "Tab"},
    {38, 67, 67, 44, 81, false, "q", "Q"},
    {39, 111, 67, 44, 87, false, "w", "W"},
    {40, 156, 67, 44, 69, false, "e", "E"},
    {41, 200, 67, 44, 82, false, "r", "R"},
    {42, 245, 67, 44, 84, false, "t", "T"},
    {43, 289, 67, 44, 89, false, "y", "Y"},
    {44, 333, 67, 44, 85, false, "u", "U"},
    {45, 378, 67, 44, 73, false, "i", "I"},
    {46, 422, 67, 44, 79, false, "o", "O"},
    {47, 467, 67, 44, 80, false, "p", "P"},
    {48, 511, 67, 44, 219, false, "[", "{"},
    {49, 555, 67, 44, 221, false, "]", "}"},
    {50, 600, 67, 44, 220, false, "\\", "|"},
    {51, 666, 67, 44, 46, false, "Del", "Del"},
    {52, 711, 67, 44, 35, false, "End", "End"},
    {53, 755, 67, 44, 34, false, "PgDn", "PgDn"},
    // Row 4: y 100.
    {55, 1, 100, 77, 20, false, "Caps", "Caps"},
    {56, 78, 100, 44, 65, false, "a", "A"},
    {57, 123, 100, 44, 83, false, "s", "S"},
    {58, 167, 100, 44, 68, false, "d", "D"},
    {59, 211, 100, 44, 70, false, "f", "F"},
    {60, 256, 100, 44, 71, false, "g", "G"},
    {61, 300, 100, 44, 72, false, "h", "H"},
    {62, 345, 100, 44, 74, false, "j", "J"},
    {63, 389, 100, 44, 75, false, "k", "K"},
    {64, 433, 100, 44, 76, false, "l", "L"},
    {65, 478, 100, 44, 186, false, ";", ":"},
    {66, 522, 100, 44, 222, false, "'", "\""},
    {67, 566, 100, 77, 13, false, "Enter", "Enter"},
    // Row 5: y 133.
    {73, 1, 133, 99, 16, true, "Shift", "Shift"},
    {74, 100, 133, 44, 90, false, "z", "Z"},
    {75, 145, 133, 44, 88, false, "x", "X"},
    {76, 189, 133, 44, 67, false, "c", "C"},
    {77, 234, 133, 44, 86, false, "v", "V"},
    {78, 278, 133, 44, 66, false, "b", "B"},
    {79, 322, 133, 44, 78, false, "n", "N"},
    {80, 367, 133, 44, 77, false, "m", "M"},
    {81, 411, 133, 44, 188, false, ",", "<"},
    {82, 455, 133, 44, 190, false, ".", ">"},
    {83, 500, 133, 44, 191, false, "/", "?"},
    {84, 544, 133, 99, 16, true, "Shift", "Shift"},
    {85, 711, 133, 44, 38, false, "\x18", "\x18"},
    // Row 6: y 166.
    {91, 1, 166, 44, 17, true, "Ctrl", "Ctrl"},
    {92, 45, 166, 44, 91, false, "Win", "Win"},
    {93, 89, 166, 44, 164, true, "Alt", "Alt"},
    {94, 134, 166, 332, 32, false, "", ""},
    {95, 467, 166, 44, 165, true, "AltGr", "AltGr"},
    {96, 511, 166, 44, 92, false, "Win", "Win"},
    {97, 555, 166, 44, 18, false, "Menu", "Menu"},
    {98, 600, 166, 44, 17, true, "Ctrl", "Ctrl"},
    {99, 666, 166, 44, 37, false, "\x1b", "\x1b"},
    {100, 711, 166, 44, 40, false, "\x19", "\x19"},
    {101, 755, 166, 44, 39, false, "\x1a", "\x1a"},
};

}  // namespace Toolkit
