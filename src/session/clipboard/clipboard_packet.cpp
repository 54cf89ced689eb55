/*
 * Builds and reads the clipboard's wire packets: outgoing text is turned from UTF-16 into UTF-8
 * when asked, zlib-compressed when that shrinks it, and described by a 24-byte header; incoming
 * 203 packets are checked against their declared length before their data is used. The bounds that
 * ParseClipboardPacket checks are what ClipboardPacketData relies on when it copies or inflates
 * from packet.data, so a packet reaches it only after a successful parse.
 */
#include "session/clipboard/clipboard_packet.h"

#include <zlib.h>

#include <cstring>

#include "base/utf16_text.h"
#include "session/channels/wire_bytes.h"

bool ClipboardTextToUtf8(const unsigned char* data, size_t size, std::vector<unsigned char>& utf8)
{
    utf8.clear();
    // A trailing odd byte is ignored: 5 bytes give 2 units.
    const size_t units = size / 2;
    // Each unit takes at most 3 bytes (a pair of them 4).
    utf8.reserve(units * 3);
    for (size_t at = 0; at < units;) {
        const char32_t code = km::NextUtf16Character(data, units, at);
        // The zero unit ends the text and is not written, so the result carries no terminator.
        if (code == 0)
            break;
        if (!km::IsScalarValue(code))
            return false;
        // Standard UTF-8: U+00E9 goes out as 0xC3 0xA9 (0xC0 | 3, then 0x80 | 0x29).
        if (code < 0x80) {
            utf8.push_back(static_cast<unsigned char>(code));
        } else if (code < 0x800) {
            utf8.push_back(static_cast<unsigned char>(0xC0 | code >> 6));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            utf8.push_back(static_cast<unsigned char>(0xE0 | code >> 12));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else {
            utf8.push_back(static_cast<unsigned char>(0xF0 | code >> 18));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code >> 12 & 0x3F)));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code >> 6 & 0x3F)));
            utf8.push_back(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        }
    }
    return true;
}

bool CompressClipboardData(ClipboardData& data)
{
    // Set first so that a plain result, which returns early, still has it equal to the carried
    // size.
    data.uncompressedSize = static_cast<DWORD>(data.bytes.size());
    data.compressed = 0;
    // Exactly 1,024 bytes stays plain; 1,025 bytes is tried.
    if (data.bytes.size() <= kClipboardCompressAbove)
        return true;
    // At most as many bytes as the plain data: otherwise it goes plain.
    std::vector<unsigned char> packed(data.bytes.size());
    uLongf packedSize = static_cast<uLongf>(packed.size());
    const int result = compress(packed.data(), &packedSize, data.bytes.data(), static_cast<uLong>(data.bytes.size()));
    // With the output buffer only as large as the input, zlib gives Z_BUF_ERROR when the result
    // would not fit in as many bytes, and bytes and compressed stay as they were.
    if (result == Z_BUF_ERROR)
        return true;
    if (result != Z_OK)
        return false;
    // For example, 2,000 bytes packed into 300 leave bytes holding 300, uncompressedSize 2,000 and
    // compressed 1.
    packed.resize(packedSize);
    data.bytes = std::move(packed);
    data.compressed = 1;
    return true;
}

void PutClipboardHeader(unsigned char* header, DWORD type, DWORD length, const ClipboardData& data)
{
    PutU32(header, type);
    PutU32(header + 4, length);
    PutU32(header + 8, static_cast<DWORD>(data.bytes.size()));
    PutU32(header + 12, data.uncompressedSize);
    PutU32(header + 16, static_cast<DWORD>(data.compressed));
    PutU32(header + 20, data.format);
}

bool ParseClipboardPacket(const unsigned char* packet, size_t length, ClipboardPacket& out)
{
    if (length < kClipboardHeaderSize)
        return false;
    const DWORD declared = GetU32(packet + 4);
    if (declared < kClipboardHeaderSize || declared > length)
        return false;
    out.carried = GetU32(packet + 8);
    out.uncompressedSize = GetU32(packet + 12);
    out.compressed = GetU32(packet + 16) != 0;
    out.format = GetU32(packet + 20);
    out.data = packet + kClipboardHeaderSize;
    // Summed in 64 bits so a size near 2^32 cannot wrap past declared; declared 100 with 80
    // compressed bytes needs 104 and fails.
    const unsigned long long needed = out.compressed ? out.carried : out.uncompressedSize;
    return kClipboardHeaderSize + needed <= declared;
}

bool ClipboardPacketData(const ClipboardPacket& packet, std::vector<unsigned char>& data)
{
    data.assign(packet.uncompressedSize, 0);
    if (!packet.compressed) {
        if (!data.empty())
            std::memcpy(data.data(), packet.data, data.size());
        return true;
    }
    uLongf inflated = static_cast<uLongf>(data.size());
    return uncompress(data.data(), &inflated, packet.data, packet.carried) == Z_OK && inflated == data.size();
}

bool ParseWantClipboardPacket(const unsigned char* packet, size_t length, DWORD& largest)
{
    if (length < kWantClipboardSize || GetU32(packet + 4) < kWantClipboardSize)
        return false;
    largest = GetU32(packet + 8);
    return true;
}
