/*
 * Encodes raw 8-bit RGB or RGBA pixels as a minimal PNG. Each row gets a zero filter byte, and all
 * rows are deflated in one zlib compress call into a single IDAT chunk. The signature is followed
 * by IHDR, IDAT and IEND, each closed with a CRC from zlib's crc32.
 */
#include "png_file.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    // The length field counts only the data, not the type or the CRC.
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the 4 type bytes plus the data starting at typeAt; IEND has no data, so its
    // CRC covers the type alone.
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(4 + data.size()))));
}

}  // namespace

bool WritePngFile(const std::string& path, const unsigned char* pixels, int width, int height, int channels,
                  size_t rowstride)
{
    // Each row is preceded by its filter byte (0, none).
    const size_t rowBytes = static_cast<size_t>(width) * channels;
    std::vector<unsigned char> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels + y * rowstride, pixels + y * rowstride + rowBytes);
    }
    // compressBound gives the worst-case size; compress then sets packedSize to the real length,
    // which is used to trim the buffer.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<unsigned char> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.push_back(8);                     // bits a sample
    // Any channel count other than 4 is written as RGB.
    header.push_back(channels == 4 ? 6 : 2); // colour type: RGBA or RGB
    header.insert(header.end(), {0, 0, 0});  // compression, filter, interlace

    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // A failed open leaves the stream failed, so the flush result is false in that case as well.
    return static_cast<bool>(out.flush());
}
