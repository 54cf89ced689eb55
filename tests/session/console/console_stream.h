// Console streams built byte by byte for the tests: big-endian
// operands, zlib blocks.
#pragma once

#include <string>

#include "../support/zlib_bytes.h"

namespace session_test {

// Only the low 16 bits are kept, high byte first: Be16(80) gives 0x00 0x50, and Be16(-1) gives
// 0xFF 0xFF, which the tests read back as a negative length.
inline std::string Be16(int value)
{
    return {static_cast<char>((value >> 8) & 255), static_cast<char>(value & 255)};
}

inline std::string Be32(unsigned value)
{
    // The high half goes first, so 0x80000004 becomes 80 00 00 04.
    return Be16(static_cast<int>(value >> 16)) + Be16(static_cast<int>(value & 0xFFFF));
}

inline std::string ResizeCommand(int columns, int rows)
{
    return "\x01" + Be16(columns) + Be16(rows);
}

inline std::string ContentCommand(int column, int row, int attribute, const std::string& cells, bool complete = false)
{
    // Byte 2, or 0x82 when complete, which asks for a repaint; then the attribute, column, row,
    // the number of cell bytes and the cells.
    return std::string(1, complete ? '\x82' : '\x02') + static_cast<char>(attribute) + Be16(column) + Be16(row) +
           Be16(static_cast<int>(cells.size())) + cells;
}

inline std::string CursorCommand(int column, int row, int shape, int colour)
{
    return "\x03" + Be16(column) + Be16(row) + static_cast<char>(shape) + static_cast<char>(colour);
}

// A compressed block of these commands.
inline std::string BlockCommand(const std::string& commands)
{
    const std::string packed = Zlib(commands);
    // The packed length is sent as 16 bits, so a block above 65,535 bytes would wrap.
    return "\x05" + Be16(static_cast<int>(packed.size())) + packed;
}

inline std::string ClipboardCommand(unsigned word, const std::string& bytes)
{
    // The tests put a length in the word, with the top bit marking compressed bytes.
    return "\x06" + Be32(word) + bytes;
}

}  // namespace session_test
