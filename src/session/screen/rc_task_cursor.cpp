// CRCTask: the host's cursor shapes (packets 103, 114 and 115) and their cache of 32
// slots. A shape becomes the canvas's cursor over the picture and the remote-cursor
// overlay's shape.
//
// Ownership: a cursor and its bitmap are shared by the slot that holds them, the
// current cursor and the overlay; a replaced shape is freed when its last holder lets
// go, so the GUI thread's onSetCursor, which takes its own share of the current cursor,
// never meets a freed one.
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "session/render/rc_overlays.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/screen/screen_unzip.h"
#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"

namespace {

constexpr size_t kCursorHeaderSize = 32;
constexpr size_t kCachedCursorHeaderSize = 36;
constexpr size_t kUseCacheSize = 12;

// The transparent pixel's three bytes, in this order.
constexpr unsigned char kTransparent[3] = {0xEA, 0xEF, 0xBE};

}  // namespace

int CRCTask::PacketHandlerCURSORSHAPE(CChanRecvBuffer* buffer)
{
    const unsigned char* at = buffer->data();
    const size_t held = buffer->size();
    if (held < kCursorHeaderSize)
        return 0;
    const _tagRCPACKET_HEADER header = ReadPacketHeader(at);
    const bool cached = header.type == kPacketCURSORSHAPE_CACHE;
    const size_t headerSize = cached ? kCachedCursorHeaderSize : kCursorHeaderSize;
    const uint64_t csize = GetU32(at + 24);
    if (header.length < headerSize || header.length > held || csize + headerSize > header.length)
        return 0;
    const DWORD slot = cached ? GetU32(at + 32) : 0;
    if (slot >= kCursorSlots)
        return 1;
    return ProcessCursorPacket(static_cast<int>(GetU32(at + 8)), static_cast<int>(GetU32(at + 12)),
                               static_cast<int>(GetU32(at + 16)), static_cast<int>(GetU32(at + 20)),
                               static_cast<int>(csize), static_cast<int>(GetU32(at + 28)),
                               const_cast<unsigned char*>(at + headerSize), static_cast<int>(slot));
}

int CRCTask::ProcessCursorPacket(int w, int h, int hotX, int hotY, int csize, int, unsigned char* data, int slot)
{
    if (slot < 0 || slot >= kCursorSlots || csize < 0)
        return 1;
    if (w < 1 || h < 1 || w > kMaxCursorSide || h > kMaxCursorSide) {
        TK_LOG("cursor shape of %d x %d skipped\n", w, h);
        return 1;
    }
    // Exactly the shape's pixels, whatever size the host announces for the image.
    const size_t wanted = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    std::vector<unsigned char> image(wanted);
    if (InflateAll(data, static_cast<size_t>(csize), image.data(), wanted) < wanted) {
        TK_LOG("cursor image shorter than %d x %d x 3 bytes\n", w, h);
        return 0;
    }
    auto bitmap = std::make_shared<Toolkit::Bitmap>(w, h, 32);
    unsigned char* bits = bitmap->getPointer();
    if (!bits) {
        TK_LOG("no memory for a cursor of %d x %d\n", w, h);
        return 1;
    }
    const size_t line = static_cast<size_t>(bitmap->getBytesPerLine());
    for (int row = 0; row < h; ++row) {
        // The image's rows run from the bottom up, the bitmap's from the top down.
        const unsigned char* in = image.data() + static_cast<size_t>(row) * w * 3;
        unsigned char* out = bits + static_cast<size_t>(h - 1 - row) * line;
        for (int x = 0; x < w; ++x, in += 3, out += 4) {
            if (std::memcmp(in, kTransparent, 3) == 0) {
                std::memset(out, 0, 4);
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0xFF;
            }
        }
    }
    // GDK refuses a hot spot outside the image.
    RCCursor shape;
    shape.hotX = hotX < 0 ? 0 : (hotX >= w ? w - 1 : hotX);
    shape.hotY = hotY < 0 ? 0 : (hotY >= h ? h - 1 : hotY);
    shape.width = w;
    shape.height = h;
    shape.cursor = std::make_shared<Toolkit::Cursor>(bitmap.get(), shape.hotX, shape.hotY);
    shape.bitmap = std::move(bitmap);
    ApplyCursor(shape, true);
    // The slot's old shape goes with its last holder.
    m_aCursors[static_cast<size_t>(slot)] = std::move(shape);
    return 1;
}

int CRCTask::PacketHandlerCURSORSHAPE_USE_CACHE(CChanRecvBuffer* buffer)
{
    const unsigned char* at = buffer->data();
    if (buffer->size() < kUseCacheSize || ReadPacketHeader(at).length < kUseCacheSize)
        return 0;
    const DWORD slot = GetU32(at + 8);
    if (slot >= kCursorSlots)
        return 1;
    // A copy: the slot may change while the canvas is told.
    const RCCursor shape = m_aCursors[slot];
    ApplyCursor(shape, shape.cursor != nullptr);
    return 1;
}

void CRCTask::ApplyCursor(const RCCursor& shape, bool notifyCanvas)
{
    {
        std::lock_guard<std::mutex> hold(m_cursorLock);
        m_pCurrentCursor = shape.cursor;
    }
    if (CRCRemoteCursor* overlay = m_pRemoteCursor)
        overlay->SetCursor(shape.bitmap, shape.mask, static_cast<DWORD>(shape.width), static_cast<DWORD>(shape.height),
                           shape.hotX, shape.hotY);
    if (notifyCanvas) {
        Toolkit::MessageSetCursor message;
        SendToCanvas(message);
    }
}

std::shared_ptr<Toolkit::Cursor> CRCTask::GetCurrentCursor()
{
    std::lock_guard<std::mutex> hold(m_cursorLock);
    return m_pCurrentCursor;
}

RCCursor CRCTask::GetCursorSlot(int slot)
{
    if (slot < 0 || slot >= kCursorSlots)
        return RCCursor{};
    return m_aCursors[static_cast<size_t>(slot)];
}
