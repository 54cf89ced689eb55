#include "session/screen/lzf_decoder.h"

#include <cstring>

namespace {

// The block's tokens: a control byte below 32 is a literal run of control + 1 bytes; any
// other is a back reference of (control >> 5) + 2 bytes (7: one more length byte follows)
// at a distance of ((control & 31) << 8) + the next byte + 1.
constexpr unsigned kLiteralLimit = 32;

// Every token leaves behind at least half as many output bytes as input bytes (a literal
// run of n + 1 input bytes writes n, a back reference of 2 or 3 writes 3 or more). So
// while this much input follows a token, the output goes on for more than the 31 bytes
// a whole-piece copy may write past the token's end: those bytes are written again
// before the block ends, and nothing past the output's end is touched.
constexpr size_t kFastInput = 2 * 64 + kLiteralLimit + 1;

// Copies a back reference of `length` bytes at `distance` behind `to`; `pieces`: whole
// 16-byte pieces may be written past its end.
inline void CopyBackReference(unsigned char* to, size_t distance, size_t length, bool pieces)
{
    const unsigned char* from = to - distance;
    if (pieces && distance >= 16) {
        // Each piece reads only bytes written before it.
        for (size_t at = 0; at < length; at += 16)
            std::memcpy(to + at, from + at, 16);
    } else if (distance == 1) {
        std::memset(to, from[0], length);
    } else {
        for (size_t at = 0; at < length; ++at)
            to[at] = from[at];
    }
}

}  // namespace

size_t LzfDecode(const unsigned char* in, size_t inLength, unsigned char* out, size_t outLength)
{
    if (inLength == 0 || outLength == 0)
        return 0;
    const unsigned char* ip = in;
    const unsigned char* const inEnd = in + inLength;
    unsigned char* op = out;
    unsigned char* const outEnd = out + outLength;
    do {
        const unsigned control = *ip++;
        const size_t inLeft = static_cast<size_t>(inEnd - ip);
        const size_t outLeft = static_cast<size_t>(outEnd - op);
        if (control < kLiteralLimit) {
            const size_t length = control + 1;
            if (length > outLeft || length > inLeft)
                return 0;
            if (inLeft >= kFastInput && outLeft >= kLiteralLimit)
                std::memcpy(op, ip, kLiteralLimit);
            else
                std::memcpy(op, ip, length);
            op += length;
            ip += length;
            continue;
        }
        size_t length = control >> 5;
        if (ip >= inEnd)
            return 0;
        if (length == 7) {
            length += *ip++;
            if (ip >= inEnd)
                return 0;
        }
        const size_t distance = (static_cast<size_t>(control & 31) << 8) + *ip++ + 1;
        length += 2;
        if (length > outLeft || distance > static_cast<size_t>(op - out))
            return 0;
        CopyBackReference(op, distance, length, inLeft >= kFastInput && outLeft >= length + 15);
        op += length;
    } while (ip < inEnd);
    return static_cast<size_t>(op - out);
}
