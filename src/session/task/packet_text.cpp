/*
 * Reads bounded pieces of a session packet: its length, clamped to what the buffer holds, and
 * UTF-16 texts, clamped to the packet's end and then decoded up to the first zero unit with lone
 * surrogates replaced.
 */
#include "session/task/packet_text.h"

#include <algorithm>
#include <climits>

#include "base/utf16_text.h"
#include "session/channels/chan_recv_buffer.h"
#include "session/task/rc_packet.h"

size_t HeldPacketLength(const CChanRecvBuffer* buffer)
{
    if (!buffer || buffer->size() < kPacketHeaderSize)
        return 0;
    // A header claiming 100 bytes in a buffer holding 40 gives 40.
    return std::min<size_t>(ReadPacketHeader(buffer->data()).length, buffer->size());
}

int Utf16UnitsToCString(const unsigned char* units, size_t count, CString& out)
{
    size_t length = 0;
    while (length < count && km::Utf16UnitAt(units, length) != 0)
        ++length;
    // Packets are at most kMaxPacketBytes long, so a text always fits an int.
    length = std::min<size_t>(length, INT_MAX / 4);
    if (length == 0) {
        out.Empty();
        return 0;
    }
    // A pair makes one character: the text never has more characters than units.
    wchar_t* text = out.GetBuffer(static_cast<int>(length));
    size_t written = 0;
    for (size_t at = 0; at < length;) {
        const char32_t character = km::NextUtf16Character(units, length, at);
        // A lone surrogate comes back as a non-scalar value and becomes U+FFFD.
        text[written++] = static_cast<wchar_t>(km::IsScalarValue(character) ? character : km::kReplacementCharacter);
    }
    // A pair fills one slot, so written can be less than length.
    out.ReleaseBuffer(static_cast<int>(written));
    return static_cast<int>(written);
}

int ReadPacketUtf16(const unsigned char* packet, uint64_t total, uint64_t start, uint64_t bytes, CString& out)
{
    if (start >= total) {
        out.Empty();
        return 0;
    }
    const uint64_t inside = std::min(bytes, total - start);
    // Halving drops an odd trailing byte: 5 bytes give 2 units.
    return Utf16UnitsToCString(packet + start, static_cast<size_t>(inside / 2), out);
}
