// libFuzzer target: arbitrary bytes as a clipboard packet from the host (203, or 304
// when the input is 12 bytes or shorter), read the way the session reads it, bounded by
// the size the client offers; the data then goes out again (9x text, compression) and
// must inflate back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "session/clipboard/clipboard_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    DWORD largest = 0;
    if (size <= kWantClipboardSize) {
        ParseWantClipboardPacket(input, size, largest);
        return 0;
    }
    ClipboardPacket packet;
    if (!ParseClipboardPacket(input, size, packet) || packet.uncompressedSize > kClipboardOfferBytes)
        return 0;
    std::vector<unsigned char> text;
    if (!ClipboardPacketData(packet, text))
        return 0;
    if (text.size() != packet.uncompressedSize)
        std::abort();

    std::vector<unsigned char> utf8;
    if (ClipboardTextToUtf8(text.data(), text.size(), utf8) && utf8.size() > text.size() / 2 * 3)
        std::abort();
    ClipboardData out;
    out.format = packet.format;
    out.bytes = text;
    if (!CompressClipboardData(out))
        return 0;
    if (out.compressed) {
        if (out.bytes.size() >= text.size())
            std::abort();
        std::vector<unsigned char> back(text.size());
        uLongf backSize = static_cast<uLongf>(back.size());
        if (uncompress(back.data(), &backSize, out.bytes.data(), static_cast<uLong>(out.bytes.size())) != Z_OK ||
            back != text)
            std::abort();
    } else if (out.bytes != text) {
        std::abort();
    }
    return 0;
}
