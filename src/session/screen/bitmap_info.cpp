/*
 * Reads the leading fields of a Windows bitmap information header from raw bytes, each assembled
 * byte by byte, so neither the buffer's alignment nor the host's byte order matters.
 */
#include "session/screen/bitmap_info.h"

uint32_t ReadLittleEndian(const unsigned char* data, size_t count, size_t offset)
{
    uint32_t value = 0;
    // From the last byte down, so the byte at `offset` ends lowest: 28 00 00 00 gives 40.
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | data[offset + i];
    return value;
}

bool ReadBitmapInfoHeader(const void* data, size_t length, BitmapInfoHeader* header)
{
    if (!data || length < kBitmapInfoHeaderSize)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    BitmapInfoHeader h;
    h.biSize = ReadLittleEndian(bytes, 4, 0);
    h.biWidth = static_cast<int32_t>(ReadLittleEndian(bytes, 4, 4));
    h.biHeight = static_cast<int32_t>(ReadLittleEndian(bytes, 4, 8));
    h.biBitCount = static_cast<uint16_t>(ReadLittleEndian(bytes, 2, 14));
    h.biCompression = ReadLittleEndian(bytes, 4, 16);
    h.biClrUsed = ReadLittleEndian(bytes, 4, 32);
    // Checked only after reading; on failure `*header` is left as it was.
    if (h.biSize < kBitmapInfoHeaderSize || h.biSize > length)
        return false;
    *header = h;
    return true;
}

int ColorTableCount(int depth)
{
    switch (depth) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

