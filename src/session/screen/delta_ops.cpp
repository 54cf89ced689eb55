/*
 * Runs the delta token stream over a rectangle of the screen image. ShapeOf turns each {op, n}
 * into the bytes charged to the row, the move of the write position, the operand bytes that follow
 * and the pixel width repeated; RunDeltaOps uses that one shape both for its bounds checks and for
 * its writes. Progress lives in the caller's DeltaCursor, stored back only when no malformed token
 * is met, so a run that stops at the input's end resumes at the same token.
 */
#include "session/screen/delta_ops.h"

#include <algorithm>
#include <cstring>

#include "session/screen/pattern_fill.h"

namespace {

// What one token does: bytes charged to the row, bytes it moves the position by,
// operand bytes that follow it, and the width of the pixel it repeats (0: none).
struct TokenShape {
    uint64_t charged;
    uint64_t moved;
    size_t operands;
    size_t pixel;
};

// Unknown ops charge n but neither move nor take operands, so they only use up the row. For
// example, {6, 10} charges and moves 30 bytes and takes one 3-byte pixel.
inline TokenShape ShapeOf(unsigned op, unsigned n)
{
    switch (op) {
    case 1:
    case 2:
        return {n, n, 0, 0};
    case 3:
        return {n, n, n, 0};
    case 4:
        return {n, n, 1, 1};
    case 5:
        return {2ull * n, 2ull * n, 2, 2};
    case 6:
        return {3ull * n, 3ull * n, 3, 3};
    case 7:
        return {4ull * n, 4ull * n, 4, 4};
    case 10:
    case 12:
        return {4ull * n, 4ull * n, 0, 0};
    case 13:
        return {4ull * n, 4ull * n, 4ull * n, 0};
    default:
        return {n, 0, 0, 0};
    }
}

}  // namespace

size_t DeltaTokenBytes(unsigned char op, unsigned char n)
{
    // The 2 is the {op, n} pair itself; {13, 255} gives 1022.
    return 2 + ShapeOf(op, n).operands;
}

int RunDeltaOps(const unsigned char* ops, size_t length, const DeltaTarget& target, DeltaPass pass,
                DeltaCursor& cursor)
{
    // Only the first call checks the start and seeds the cursor; later calls take the saved
    // position as it stands.
    if (!cursor.started) {
        if (target.start < 0 || static_cast<uint64_t>(target.start) >= target.imageBytes)
            return kDeltaMalformed;
        cursor = DeltaCursor{0, target.start, 0, 0, true};
    }
    if (target.rows <= 0)
        return 0;
    const bool write = pass != DeltaPass::Check;
    const int64_t imageBytes = static_cast<int64_t>(target.imageBytes);
    // After a row whose tokens moved rowBytes, this brings the position to the rectangle's next
    // row in memory: stride 1280 and rowBytes 400 give 880.
    const int64_t rowStep = static_cast<int64_t>(target.stride) - static_cast<int64_t>(target.rowBytes);
    unsigned char* const image = target.image;
    unsigned char* const back = target.back;

    size_t at = cursor.input;
    int64_t position = cursor.position;
    uint64_t charged = cursor.charged;
    int rowsDone = cursor.rowsDone;
    int result = 0;
    while (rowsDone < target.rows) {
        if (charged >= target.rowBytes) {
            // A row ends when its charged bytes reach the row bytes (at once for an empty row).
            ++rowsDone;
            charged = 0;
            position += rowStep;
            continue;
        }
        // Not even an {op, n} pair is left: the cursor stays before these bytes for the next run.
        if (length - at < 2) {
            result = rowsDone;
            break;
        }
        const unsigned op = ops[at];
        const unsigned n = ops[at + 1];
        const TokenShape shape = ShapeOf(op, n);
        // Both checks come before any write, so a malformed token writes nothing, and the caller's
        // cursor keeps its value from entry.
        if (charged + shape.charged > target.rowBytes)
            return kDeltaMalformed;
        if (position < 0 || position + static_cast<int64_t>(shape.moved) > imageBytes)
            return kDeltaMalformed;
        {  // the token's operands
            const unsigned char* operands = ops + at + 2;
            const size_t present = length - at - 2;
            if (present < shape.operands) {
                // A cut literal run still lands as far as it goes when nothing more comes.
                if (pass == DeltaPass::Write && op == 3) {
                    if (back)
                        std::memcpy(back + position, image + position, present);
                    std::memcpy(image + position, operands, present);
                }
                result = rowsDone;
                break;
            }
            if (write && shape.moved > 0) {
                unsigned char* to = image + position;
                switch (op) {
                case 1:
                case 10:
                    break;
                case 2:
                case 12:
                    if (back)
                        std::swap_ranges(to, to + shape.moved, back + position);
                    break;
                default:
                    if (back)
                        std::memcpy(back + position, to, shape.moved);
                    if (shape.pixel)
                        FillPixels(to, operands, shape.pixel, n);
                    else
                        CopyRun(to, operands, shape.moved);
                    break;
                }
            }
        }
        charged += shape.charged;
        position += static_cast<int64_t>(shape.moved);
        at += 2 + shape.operands;
    }
    if (rowsDone >= target.rows)
        result = rowsDone;
    cursor.input = at;
    cursor.position = position;
    cursor.charged = charged;
    cursor.rowsDone = rowsDone;
    return result;
}
