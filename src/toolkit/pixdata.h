// The length-checked reader of GdkPixdata streams, the format of the built-in images:
// a 24-byte header of six big-endian words (magic "GdkP", length, pixel type,
// rowstride, width, height) followed by rowstride x height bytes of rows, top first.
// Only raw 8-bit RGB and RGBA streams are accepted; a stream is never trusted further
// than its own bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Toolkit {

inline constexpr uint32_t kPixdataMagic = 0x47646B50;  // "GdkP"
inline constexpr size_t kPixdataHeaderSize = 24;
inline constexpr uint32_t kPixdataRawRgb8 = 0x01010001;
inline constexpr uint32_t kPixdataRawRgba8 = 0x01010002;

// A checked view of a stream's pixels; `pixels` points into the stream.
struct PixdataImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // 3 (RGB) or 4 (RGBA)
    size_t rowstride = 0;
    const unsigned char* pixels = nullptr;
};

// Why a stream was refused.
enum class PixdataError {
    None,
    TooShort,       // fewer bytes than the header
    BadMagic,
    BadType,        // not raw, 8 bits a sample, RGB or RGBA
    BadSize,        // width or height 0, or a size that does not fit an int
    SmallRowstride, // rowstride below width x channels
    BadLength,      // the length field is not 24 + rowstride x height
    Truncated,      // the stream says it is longer than the bytes given
};

// Checks the header against itself and against the bytes in `stream`; on success
// fills `image` and returns None, else leaves it untouched.
PixdataError parsePixdata(std::span<const unsigned char> stream, PixdataImage& image);

}  // namespace Toolkit
