// CRCTask: screen moves (packet 112). A list of 16-byte entries, each copying a
// rectangle of the screen image elsewhere (as through a temporary copy), filling it
// with one colour, or saving it into the back buffer; the area they covered is then
// converted and repainted once. An entry outside the image ends the packet, and the
// session, after the entries before it were done and shown.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "session/render/image_renderer.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/screen/screen_unzip.h"
#include "session/task/rc_task.h"
#include "session/screen/pattern_fill.h"
#include "session/screen/screen_format.h"
#include "toolkit/log.h"
#include "toolkit/rect.h"

namespace {

// Header fields: total length at 4, entry count at 8, compressed size at 12, entry bytes at 16 and
// compression at 20; the entries follow.
constexpr uint64_t kMovesHeader = 24;
// Entry layout: the operation at 0; left, top, right and bottom at 2 to 8; then either the copy
// source's left and top at 10 and 12, or a 32-bit fill colour at 10. Bytes 14 and 15 are not read.
constexpr uint64_t kMoveEntryBytes = 16;
// An entry's fields up to the rectangle, and up to the copy source or fill colour.
constexpr uint64_t kMoveRectBytes = 10;
constexpr uint64_t kMoveFullBytes = 14;

// Any other operation value still passes the bounds checks and grows the repainted area, but
// changes no pixels.
enum MoveOperation { kMoveCopy = 0, kMoveFill = 1, kMoveSave = 2 };

// Reads the two bytes little-endian.
inline unsigned GetU16(const unsigned char* at)
{
    return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8;
}

// The byte geometry of a rectangle on the screen image.
struct MoveRows {
    uint64_t rowBytes;
    uint64_t leftBytes;
};

MoveRows RowsOf(const ScreenImageState& screen, unsigned left, unsigned width)
{
    return {RectRowBytes(screen.depth, width), RectXBytes(screen.depth, left)};
}

// The rectangle's bytes lie inside a row of the image.
bool FitsRow(const ScreenImageState& screen, unsigned left, unsigned width)
{
    const MoveRows rect = RowsOf(screen, left, width);
    // Keeps a rectangle's row bytes inside one image row, so a copy, fill or save cannot spill
    // into the next row.
    return rect.leftBytes + rect.rowBytes <= screen.stride;
}

// Offset of image row `top` (counted from the top), column bytes `leftBytes`.
uint64_t OffsetOf(const ScreenImageState& screen, uint64_t top, uint64_t leftBytes)
{
    // Rows are stored bottom-up: with a height of 768, top 0 lies 767 strides in. Callers keep top
    // below the image height.
    return (static_cast<uint64_t>(screen.height) - top - 1) * screen.stride + leftBytes;
}

void CopyRect(const ScreenImageState& screen, unsigned left, unsigned top, unsigned width, unsigned height,
              unsigned srcLeft, unsigned srcTop)
{
    if (width == 0 || height == 0)
        return;
    const MoveRows to = RowsOf(screen, left, width);
    const uint64_t fromBytes = RectXBytes(screen.depth, srcLeft);
    unsigned char* bits = screen.bits;
    // Rows in an order that never reads one already overwritten; memmove within a row.
    if (top > srcTop) {
        // When moving down, the last row goes first: with srcTop 10, top 12 and height 5,
        // destination row 16 takes source row 14 before row 14 is itself overwritten as a
        // destination.
        for (unsigned row = height; row-- > 0;)
            std::memmove(bits + OffsetOf(screen, top + row, to.leftBytes),
                         bits + OffsetOf(screen, srcTop + row, fromBytes), to.rowBytes);
    } else {
        for (unsigned row = 0; row < height; ++row)
            std::memmove(bits + OffsetOf(screen, top + row, to.leftBytes),
                         bits + OffsetOf(screen, srcTop + row, fromBytes), to.rowBytes);
    }
}

void FillRect(const ScreenImageState& screen, unsigned left, unsigned top, unsigned width, unsigned height,
              uint32_t colour)
{
    // The colour's bytes in little-endian order; only the first pixelBytes of them are written.
    unsigned char pixel[4] = {static_cast<unsigned char>(colour), static_cast<unsigned char>(colour >> 8),
                              static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 24)};
    size_t pixelBytes = 0;
    switch (screen.depth) {
    case 32:
        pixelBytes = 4;
        break;
    case 24:
        pixelBytes = 3;
        break;
    case 16:
    case 15:
        pixelBytes = 2;
        break;
    case 8:
        pixelBytes = 1;
        break;
    case 4:
        // Both pixels of each byte.
        pixel[0] = static_cast<unsigned char>((colour & 0x0F) * 0x11);
        pixelBytes = 1;
        break;
    // Any other depth leaves the rectangle unchanged.
    default:
        return;
    }
    if (width == 0 || height == 0)
        return;
    const MoveRows rect = RowsOf(screen, left, width);
    unsigned char* first = screen.bits + OffsetOf(screen, top, rect.leftBytes);
    // The first row is filled pixel by pixel and then copied into each row below it; at depth 4
    // the count is in bytes, each byte holding two pixels.
    FillPixels(first, pixel, pixelBytes, rect.rowBytes / pixelBytes);
    for (unsigned row = 1; row < height; ++row)
        std::memcpy(screen.bits + OffsetOf(screen, top + row, rect.leftBytes), first, rect.rowBytes);
}

void SaveRect(const ScreenImageState& screen, unsigned left, unsigned top, unsigned width, unsigned height)
{
    // Nothing is saved without a back buffer as large as the image. That buffer shares the image's
    // layout, so each row lands at the same offset.
    if (!screen.back || screen.backBytes < screen.imageBytes || width == 0)
        return;
    const MoveRows rect = RowsOf(screen, left, width);
    for (unsigned row = 0; row < height; ++row) {
        const uint64_t at = OffsetOf(screen, top + row, rect.leftBytes);
        std::memcpy(screen.back.get() + at, screen.bits + at, rect.rowBytes);
    }
}

}  // namespace

int CRCTask::PacketHandlerMOVES(CChanRecvBuffer* buffer)
{
    unsigned char* p = buffer->data();
    const uint64_t total = GetU32(p + 4);
    if (total < kMovesHeader)
        return 0;
    const uint64_t count = GetU32(p + 8);
    const uint64_t csize = GetU32(p + 12);
    const uint64_t usize = GetU32(p + 16);
    const uint32_t compression = GetU32(p + 20);
    // Checked before anything is allocated for them.
    if (usize > count * kMoveEntryBytes || usize > kMaxPacketBytes || compression > 2) {
        TK_LOG("moves of %llu entries in %llu bytes, compression %u\n", static_cast<unsigned long long>(count),
               static_cast<unsigned long long>(usize), compression);
        return 0;
    }
    const unsigned char* entries = p + kMovesHeader;
    std::unique_ptr<unsigned char[]> decoded;
    if (compression == 0) {
        // Uncompressed entries are read in place from the packet, which must hold all usize bytes.
        if (total < usize + kMovesHeader)
            return 0;
    } else {
        if (total < csize + kMovesHeader || csize == 0 || usize == 0)
            return 0;
        // More than the payload can decode to is refused before anything is allocated.
        if (usize > (compression == 1 ? MostInflated(csize) : MostLzfDecompressed(csize))) {
            TK_LOG("moves of %llu bytes from %llu compressed\n", static_cast<unsigned long long>(usize),
                   static_cast<unsigned long long>(csize));
            return 0;
        }
        decoded.reset(new (std::nothrow) unsigned char[usize]);
        if (!decoded) {
            TK_LOG("no memory for %llu bytes of moves\n", static_cast<unsigned long long>(usize));
            return 0;
        }
        const int produced = compression == 1
                                 ? Unzip(p + kMovesHeader, decoded.get(), static_cast<int>(csize), static_cast<int>(usize))
                                 : LZFUnzip(p + kMovesHeader, decoded.get(), static_cast<int>(csize),
                                            static_cast<int>(usize));
        // A decode of any length other than the announced one is refused.
        if (static_cast<uint64_t>(produced) != usize)
            return 0;
        entries = decoded.get();
    }
    // Without a screen image, the entries are accepted and not applied.
    if (!m_screen.bits)
        return 1;

    const ScreenImageState& screen = m_screen;
    // Starts inverted, so the repaint below happens only when at least one entry has passed its
    // bounds check.
    int covered[4] = {32767, 32767, -32767, -32767};
    int result = 1;
    {
        std::optional<RendererBitmapLock> lock;
        if (m_pRenderer)
            lock.emplace(*m_pRenderer);
        uint64_t done = 0;
        // Each entry may move a whole image: once the session is being ended, the rest are
        // not applied.
        for (uint64_t at = 0; done < count && at + kMoveRectBytes <= usize && !m_bStopDecoding;
             at += kMoveEntryBytes, ++done) {
            const unsigned char* e = entries + at;
            const unsigned op = GetU16(e);
            const int left = static_cast<int>(GetU16(e + 2));
            const int top = static_cast<int>(GetU16(e + 4));
            const int right = static_cast<int>(GetU16(e + 6));
            const int bottom = static_cast<int>(GetU16(e + 8));
            // right and bottom are exclusive. An entry that fails here stops the loop with result
            // 0, but the entries before it stay applied and are repainted.
            if (right < left || bottom < top || right > screen.width || bottom > screen.height ||
                !FitsRow(screen, static_cast<unsigned>(left), static_cast<unsigned>(right - left))) {
                TK_LOG("move %d,%d-%d,%d outside the %dx%d image\n", left, top, right, bottom, screen.width,
                       screen.height);
                result = 0;
                break;
            }
            // The area grows before the copy and fill checks below, so an entry refused by those
            // checks still widens the repaint.
            covered[0] = std::min(covered[0], left);
            covered[1] = std::min(covered[1], top);
            covered[2] = std::max(covered[2], right);
            covered[3] = std::max(covered[3], bottom);
            const unsigned width = static_cast<unsigned>(right - left);
            const unsigned height = static_cast<unsigned>(bottom - top);
            // A copy or fill needs bytes 10 to 13, so a last entry cut short at 10 bytes is usable
            // only for the other operations.
            if ((op == kMoveCopy || op == kMoveFill) && at + kMoveFullBytes > usize) {
                result = 0;
                break;
            }
            if (op == kMoveCopy) {
                const unsigned srcLeft = GetU16(e + 10);
                const unsigned srcTop = GetU16(e + 12);
                // The source rectangle gets the same bounds and row checks as the destination.
                if (srcLeft + width > static_cast<unsigned>(screen.width) ||
                    srcTop + height > static_cast<unsigned>(screen.height) || !FitsRow(screen, srcLeft, width)) {
                    TK_LOG("move source %u,%u outside the image\n", srcLeft, srcTop);
                    result = 0;
                    break;
                }
                CopyRect(screen, static_cast<unsigned>(left), static_cast<unsigned>(top), width, height, srcLeft,
                         srcTop);
            } else if (op == kMoveFill) {
                FillRect(screen, static_cast<unsigned>(left), static_cast<unsigned>(top), width, height,
                         GetU32(e + 10));
            } else if (op == kMoveSave) {
                SaveRect(screen, static_cast<unsigned>(left), static_cast<unsigned>(top), width, height);
            }
        }
    }
    // One repaint covers the union of all applied entries, after the lock is released, so a failed
    // packet still shows what was done before the failure.
    if (covered[0] <= covered[2] && m_pRenderer) {
        const Toolkit::Rect area{covered[0], covered[1], covered[2], covered[3]};
        m_pRenderer->RenderScreen(&area);
    }
    return result;
}
