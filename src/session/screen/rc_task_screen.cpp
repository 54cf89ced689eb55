// CRCTask: screen information and screen images. SCREENINFO gives the toolbar the host's
// depths and modes; SCREENINIT (zlib, with pixels; LZF for version 4) and LZFSCREENINIT
// announce a screen format, which the screen renderer turns into the screen image and
// display bitmap. Every size the host sends is checked in 64 bits before it is used.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/system/debug_output.h"
#include "session/screen/bitmap_info.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/screen/screen_format.h"
#include "session/screen/screen_unzip.h"
#include "session/session_controller.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"

namespace {

// Packet header plus the fixed fields of the screen information, read up to offset 28. The 4-byte
// depth entries and then the 8-byte mode entries start at this offset.
constexpr uint64_t kScreenInfoFixed = 32;
constexpr uint64_t kScreenInitFixed = 16;    // versions 1 to 3, and LZFSCREENINIT
// In version 4 a 4-byte clear flag sits at offset 16, so the compressed payload starts at 20
// instead of 16.
constexpr uint64_t kScreenInitV4Fixed = 20;  // with the clear field

// Offset of the colour data's end (the pixels' start) in a checked header.
uint64_t PixelOffset(const BitmapInfoHeader& h)
{
    // Header size plus 4 bytes for each colour entry. For example, a 40-byte header at 8 bits with
    // biClrUsed 0 gives 40 + 4 * 256 = 1064.
    return h.biSize + 4 * ColorDataEntries(h.biClrUsed, h.biCompression, h.biBitCount);
}

// The rest of a zlib screen init's stream after its header: exactly the image's bytes
// (`done` of them came with the header), and then the stream's end.
struct ScreenPixels {
    // Shared with the caller, which has already fed the payload once. Consumed() tells how far
    // zlib got into `data`.
    StreamingInflater& inflater;
    // The whole compressed payload. Each pour feeds it again from the consumed offset, so zlib
    // never gets a byte twice.
    const unsigned char* data;
    size_t length;
    // The pixel bytes that the header's geometry calls for. The stream must yield exactly this
    // many.
    uint64_t imageBytes;

    // Into the image, from offset `done` on.
    bool Into(unsigned char* bits, uint64_t done) const
    {
        // Succeeds only when the stream fills the rest of the image exactly and reaches its end. A
        // short stream, or one that runs on past the image, fails.
        return Pour(bits + done, imageBytes - done) == imageBytes - done && inflater.Ended();
    }
    // Only checked, a piece at a time.
    bool Skip(uint64_t done) const
    {
        // Pours 16 KiB at a time into a stack buffer and only counts, so an image that is dropped
        // needs no memory of its size.
        unsigned char scratch[16384];
        // Stops once more than imageBytes have come, at the stream's end, or when a pour yields
        // nothing because the input is used up or zlib failed.
        while (done <= imageBytes && !inflater.Ended()) {
            const uint64_t poured = Pour(scratch, sizeof scratch);
            if (poured == 0)
                break;
            done += poured;
        }
        return done == imageBytes && inflater.Ended();
    }

private:
    // The stream's next bytes into `out`, as many as it gives and fit; how many.
    uint64_t Pour(unsigned char* out, uint64_t room) const
    {
        // Produced() counts from Begin, so the difference is what this pour added.
        const uint64_t before = inflater.Produced();
        inflater.Continue(out, static_cast<size_t>(room));
        // Consumed() is the total input taken since Begin. Clamping it to length keeps data + used
        // inside the payload.
        const size_t used = static_cast<size_t>(std::min<uint64_t>(inflater.Consumed(), length));
        // Feeds the unconsumed tail, marked last so zlib may finish the stream into the new
        // output.
        inflater.Feed(data + used, length - used, true);
        return inflater.Produced() - before;
    }
};

}  // namespace

// Stores the host's current depth, depth list and mode list, then refreshes the toolbar. Returns 0
// without touching any state when the length doesn't match the counts.
int CRCTask::PacketHandlerSCREENINFO(CChanRecvBuffer* buffer)
{
    const unsigned char* p = buffer->data();
    const uint64_t length = GetU32(p + 4);
    if (length < kScreenInfoFixed)
        return 0;
    const uint64_t depths = GetU32(p + 24);
    const uint64_t modes = GetU32(p + 28);
    // The counts are 32-bit values held in 64 bits, so the sum can't wrap. For example, 2 depths
    // and 3 modes need exactly 32 + 4 * (2 + 6) = 64 bytes.
    if (length != kScreenInfoFixed + 4 * (depths + 2 * modes)) {
        TK_LOG("screen information of %llu bytes lists %llu depths and %llu modes\n",
               static_cast<unsigned long long>(length), static_cast<unsigned long long>(depths),
               static_cast<unsigned long long>(modes));
        return 0;
    }
    {
        // GetHostScreenLists and UpdateToolBar read these lists under the same mutex, so they are
        // replaced while it is held.
        std::lock_guard<std::mutex> hold(m_screenListsLock);
        m_screen.currentDepth = static_cast<int>(GetU32(p + 16));
        const unsigned char* entry = p + kScreenInfoFixed;
        m_screen.depths.resize(depths);
        for (uint64_t i = 0; i < depths; ++i, entry += 4)
            m_screen.depths[i] = entry[0];
        m_screen.modes.resize(modes);
        for (uint64_t i = 0; i < modes; ++i, entry += 8)
            m_screen.modes[i] = {static_cast<int>(GetU32(entry)), static_cast<int>(GetU32(entry + 4))};
    }
    // Called after the scope ends, because UpdateToolBar takes the same std::mutex, which is not
    // recursive.
    UpdateToolBar();
    return 1;
}

// Chooses by protocol version: version 4 decodes LZF and passes on its clear flag, while older
// versions inflate zlib. The decoded size sits at offset 12.
int CRCTask::PacketHandlerSCREENINIT(CChanRecvBuffer* buffer)
{
    unsigned char* p = buffer->data();
    const uint64_t length = GetU32(p + 4);
    const uint64_t csize = GetU32(p + 8);
    const int usize = static_cast<int>(GetU32(p + 12));
    if (m_nVersion == 4) {
        // csize plus the fixed part is summed in 64 bits, so a huge csize can't wrap past the
        // check that the payload fits in the packet.
        if (length < kScreenInitV4Fixed || length < csize + kScreenInitV4Fixed)
            return 0;
        return LZFGetScreenUpdate(p + kScreenInitV4Fixed, static_cast<int>(csize), usize,
                                  static_cast<int>(GetU32(p + 16)));
    }
    if (length < kScreenInitFixed || length < csize + kScreenInitFixed)
        return 0;
    return GetScreenUpdate(p + kScreenInitFixed, static_cast<int>(csize), usize);
}

// Same layout as a screen init before version 4, but LZF-coded and with clear always 0.
int CRCTask::PacketHandlerLZFSCREENINIT(CChanRecvBuffer* buffer)
{
    unsigned char* p = buffer->data();
    const uint64_t length = GetU32(p + 4);
    const uint64_t csize = GetU32(p + 8);
    if (length < kScreenInitFixed || length < csize + kScreenInitFixed)
        return 0;
    return LZFGetScreenUpdate(p + kScreenInitFixed, static_cast<int>(csize), static_cast<int>(GetU32(p + 12)), 0);
}

// Reuses the buffer while it holds at least `bytes`. Otherwise the old buffer is freed before the
// new allocation, so the two never exist at once, and a failed allocation leaves null with
// capacity 0.
bool CRCTask::EnsureScreenBuffer(uint64_t bytes)
{
    if (m_screen.buffer && m_screen.bufferCapacity >= bytes)
        return true;
    m_screen.buffer.reset();
    m_screen.bufferCapacity = 0;
    // Not zeroed: only what decodes is touched.
    m_screen.buffer.reset(new (std::nothrow) unsigned char[bytes]);
    if (!m_screen.buffer)
        return false;
    m_screen.bufferCapacity = bytes;
    return true;
}

// Does nothing when there is no renderer or no canvas.
void CRCTask::SetScreenOutOfMemory()
{
    if (IRenderCanvas* canvas = m_pRenderer ? m_pRenderer->GetCanvas() : nullptr)
        canvas->SetOutOfMemory();
}

// Inflates a zlib screen init: the format header goes into a stack buffer, and the pixel rows go
// straight into the renderer's bitmap. Returns 0 on any bad size or malformed stream; running out
// of memory still returns 1.
int CRCTask::GetScreenUpdate(unsigned char* data, int csize, int usize)
{
    // Undoes the int cast, so a usize above INT_MAX is judged by its unsigned value.
    const uint64_t wanted = static_cast<uint32_t>(usize);
    if (wanted == 0 || wanted > kScreenInitHeaderRoom + kMaxScreenImageBytes || csize < 0) {
        TK_LOG("screen init of %llu bytes refused\n", static_cast<unsigned long long>(wanted));
        return 0;
    }
    // The format header and its colour data first (the room a full table takes); the
    // pixels then go from the stream straight into the screen image.
    StreamingInflater inflater;
    unsigned char head[kScreenInitHeaderRoom];
    // Output is capped at the smaller of wanted and the head buffer. Once head is full, Feed
    // stops, and the rest of the stream waits for ScreenPixels.
    if (!inflater.Begin(head, std::min<uint64_t>(wanted, sizeof head)))
        return 0;
    inflater.Feed(data, static_cast<size_t>(csize), true);
    const uint64_t headLength = inflater.Produced();
    // Checks the header and colour data only. Its length test guarantees pixelsAt <= headLength,
    // so `early` below can't wrap.
    if (!CheckBitmap(head, static_cast<unsigned long>(headLength), 0))
        return 0;
    BitmapInfoHeader header;
    ReadBitmapInfoHeader(head, headLength, &header);
    const uint64_t pixelsAt = PixelOffset(header);
    const uint64_t imageBytes = ScreenImageBytes(header.biBitCount, header.biWidth, header.biHeight);
    // For example, 8 bits, 100x10 and no biClrUsed give pixelsAt 1064, stride 100 and imageBytes
    // 1000, so usize must be at least 2064.
    if (pixelsAt + imageBytes > wanted) {
        TK_LOG("screen init announces %llu bytes for an image of %llu\n", static_cast<unsigned long long>(wanted),
               static_cast<unsigned long long>(pixelsAt + imageBytes));
        return 0;
    }
    // The pixels that came with the header.
    const uint64_t early = headLength - pixelsAt;
    // In that example head holds 1076 bytes, so 12 pixel bytes are already inflated. A tiny image
    // could receive more than it needs, which is refused here.
    if (early > imageBytes) {
        TK_LOG("screen init carries more than the %llu pixel bytes of its image\n",
               static_cast<unsigned long long>(imageBytes));
        return 0;
    }
    const ScreenPixels pixels{inflater, data, static_cast<size_t>(csize), imageBytes};
    // Without a renderer the stream is still checked, and the result reports whether it was well
    // formed.
    if (!m_pRenderer)
        return pixels.Skip(early) ? 1 : 0;

    // An unchanged format keeps the picture on screen: the packet's pixels are checked
    // and dropped.
    const bool unchanged = m_pRenderer->HasImage(header.biWidth, header.biHeight, header.biBitCount);
    if (unchanged && !pixels.Skip(early))
        return 0;
    {
        RendererBitmapLock lock(*m_pRenderer);
        // Only the header and colour data are passed; the pixels are written below.
        unsigned char* bits = m_pRenderer->CreateBitmap(head, static_cast<DWORD>(pixelsAt), nullptr, unchanged);
        // Called even when creation failed, so the geometry drops to zero and any pending delta is
        // dropped before a later packet uses it.
        NoteScreenImage(bits, header);
        if (!bits) {
            SetScreenOutOfMemory();
        } else {
            if (!unchanged) {
                // The pixels that came with the header are copied first, then the rest is poured
                // in at offset `early`.
                std::memcpy(bits, head + pixelsAt, early);
                if (!pixels.Into(bits, early))
                    return 0;
            }
            // The back buffer is sized to the header plus the image. If this fails, the canvas is
            // marked out of memory and the palette and render are skipped.
            if (!ResetBackBuffer(pixelsAt + imageBytes)) {
                SetScreenOutOfMemory();
                return 1;
            }
        }
    }
    // Creation failed, so the toolbar is still refreshed but there is nothing to render.
    if (!m_screen.bits) {
        UpdateToolBar();
        return 1;
    }
    if (!unchanged)
        UpdateToolBar();
    if (!m_pRenderer->SetPalette(head, static_cast<DWORD>(pixelsAt))) {
        SetScreenOutOfMemory();
        return 1;
    }
    m_pRenderer->RenderScreen(nullptr);
    return 1;
}

// Decodes a header-only LZF screen init into the reused decode buffer. The bitmap is rebuilt only
// on new geometry or a set clear flag, and 0 is returned for bad sizes or a bad header.
int CRCTask::LZFGetScreenUpdate(unsigned char* data, int csize, int usize, int clear)
{
    const uint64_t wanted = static_cast<uint32_t>(usize);
    // A usize of 0 passes here, unlike the zlib path, but the decoded <= 17 test below refuses it.
    if (wanted > kMaxLzfScreenInit || csize < 0) {
        TK_LOG("LZF screen init of %llu bytes refused\n", static_cast<unsigned long long>(wanted));
        return 0;
    }
    if (!EnsureScreenBuffer(std::max<uint64_t>(wanted, 1))) {
        SetScreenOutOfMemory();
        return 1;
    }
    unsigned char* buffer = m_screen.buffer.get();
    const size_t decoded = LzfDecompress(data, static_cast<size_t>(csize), buffer, wanted);
    // The decoded length must equal usize exactly, exceed 17 bytes and hold an accepted header
    // with its colour data.
    if (decoded != wanted || decoded <= 17 || !CheckBitmap(buffer, static_cast<unsigned long>(decoded), 0))
        return 0;
    BitmapInfoHeader header;
    ReadBitmapInfoHeader(buffer, decoded, &header);
    const uint64_t imageBytes = ScreenImageBytes(header.biBitCount, header.biWidth, header.biHeight);
    // Without a renderer the packet is only validated.
    if (!m_pRenderer)
        return 1;

    bool toolbar = false;
    {
        RendererBitmapLock lock(*m_pRenderer);
        // Builds a new bitmap when there is no image yet, the width, height or depth differ, or
        // clear is nonzero. Otherwise the old pixels stay.
        if (!m_screen.bits || m_screen.width != header.biWidth || m_screen.height != header.biHeight ||
            m_screen.depth != header.biBitCount || clear) {
            unsigned char* bits = m_pRenderer->CreateBitmap(buffer, static_cast<DWORD>(decoded));
            NoteScreenImage(bits, header);
            if (!bits) {
                SetScreenOutOfMemory();
                toolbar = true;
            } else {
                // For example, 1064 decoded bytes and a 1000-byte image give 2064, which later
                // sizes the back buffer.
                m_screen.screenBufferSize = decoded + imageBytes;
                toolbar = true;
            }
        }
        if (m_screen.bits) {
            // The pointer SetPalette returns is the pixel memory that clear zeroes over
            // imageBytes.
            unsigned char* bits = m_pRenderer->SetPalette(buffer, static_cast<DWORD>(decoded));
            if (!bits) {
                SetScreenOutOfMemory();
                return 1;
            }
            if (clear)
                std::memset(bits, 0, m_screen.imageBytes);
            // A failed back-buffer allocation only writes a debug message, and rendering goes on.
            if (!ResetBackBuffer(m_screen.screenBufferSize))
                OutputDebugStringA("New of Oldreceived in LZF faileD");
        }
    }
    // Refreshed outside the renderer lock whenever a bitmap was rebuilt, or its rebuild failed.
    if (toolbar)
        UpdateToolBar();
    if (m_screen.bits)
        m_pRenderer->RenderScreen(nullptr);
    return 1;
}

// Records the renderer's new bitmap and its geometry. Every call also ends the delta in progress
// and the progressive undelta, whose offsets refer to the previous image.
void CRCTask::NoteScreenImage(unsigned char* bits, const BitmapInfoHeader& header)
{
    m_delta.Forget();
    m_prog.undelta.Abort();
    m_screen.bits = bits;
    if (!bits) {
        m_screen.width = m_screen.height = m_screen.depth = 0;
        m_screen.stride = m_screen.imageBytes = 0;
    } else {
        m_screen.width = header.biWidth;
        m_screen.height = header.biHeight;
        m_screen.depth = header.biBitCount;
        m_screen.stride = ScreenImageStride(header.biBitCount, header.biWidth);
        // For example, 24 bits at width 3 gives a stride of 12 (9 bytes padded to 4), so 100 rows
        // take 1200 bytes.
        m_screen.imageBytes = m_screen.stride * static_cast<uint64_t>(header.biHeight);
    }
    // Frees the delta stream buffer if it is now larger than the image, for example after the
    // screen shrank.
    m_delta.KeepStreamWithin(m_screen.imageBytes);
}

// Returns false only when allocation fails. The buffer is reallocated only when its size changes,
// and it is zeroed every time.
bool CRCTask::ResetBackBuffer(uint64_t bytes)
{
    // A delta on the progressive channel never writes past a screen init.
    m_prog.undelta.Abort();
    // With the setting off, the back buffer is freed and success is reported.
    if (!m_Options.BACKBUFFER) {
        m_screen.back.reset();
        m_screen.backBytes = 0;
        return true;
    }
    // Addressed with the image's offsets, so never shorter than the image.
    bytes = std::max(bytes, m_screen.imageBytes);
    if (!m_screen.back || m_screen.backBytes != bytes) {
        m_screen.back.reset();
        m_screen.backBytes = 0;
        m_screen.back.reset(new (std::nothrow) unsigned char[bytes]);
        if (!m_screen.back)
            return false;
        m_screen.backBytes = bytes;
    }
    std::memset(m_screen.back.get(), 0, bytes);
    return true;
}

// Drops all screen state, including the delta stream buffer that NoteScreenImage may keep. bits is
// only cleared here, not freed.
void CRCTask::ForgetScreen()
{
    m_delta.Forget();
    m_delta.ReleaseStream();
    m_prog.undelta.Abort();
    m_screen.buffer.reset();
    m_screen.bufferCapacity = 0;
    m_screen.back.reset();
    m_screen.backBytes = 0;
    m_screen.bits = nullptr;
    m_screen.width = m_screen.height = m_screen.depth = 0;
    m_screen.stride = m_screen.imageBytes = 0;
}

// Returns the bytes inflated into out, at most outLength, or 0 for a null pointer or a length that
// isn't positive.
int CRCTask::Unzip(unsigned char* in, unsigned char* out, int inLength, int outLength)
{
    if (!in || !out || inLength <= 0 || outLength <= 0)
        return 0;
    return static_cast<int>(
        InflateAll(in, static_cast<size_t>(inLength), out, static_cast<size_t>(outLength)));
}

// Same guards as Unzip, for LZF.
int CRCTask::LZFUnzip(unsigned char* in, unsigned char* out, int inLength, int outLength)
{
    if (!in || !out || inLength <= 0 || outLength <= 0)
        return 0;
    return static_cast<int>(
        LzfDecompress(in, static_cast<size_t>(inLength), out, static_cast<size_t>(outLength)));
}

// Builds the copy under the lock. Each mode pair is split into widths and heights at the same
// index, and depth bytes are widened to 32 bits.
HostScreenLists CRCTask::GetHostScreenLists()
{
    HostScreenLists lists;
    std::lock_guard<std::mutex> hold(m_screenListsLock);
    lists.widths.reserve(m_screen.modes.size());
    lists.heights.reserve(m_screen.modes.size());
    for (const auto& [width, height] : m_screen.modes) {
        lists.widths.push_back(static_cast<uint32_t>(width));
        lists.heights.push_back(static_cast<uint32_t>(height));
    }
    lists.depths.assign(m_screen.depths.begin(), m_screen.depths.end());
    lists.currentDepth = m_screen.currentDepth;
    return lists;
}

// Sends the toolbar the positions of the current depth and resolution in the host's lists, and
// only in the running state.
void CRCTask::UpdateToolBar()
{
    TK_TRACE();
    if (m_nState != kStateRunning)
        return;
    // Index 0 stays when a value isn't in its list or the session is not V5.
    int depthIndex = 0;
    int resolutionIndex = 0;
    // The GUI thread asks too (magnifier and zoom commands): the lists are read under
    // their lock, which is left before the message goes out.
    std::unique_lock<std::mutex> lists(m_screenListsLock);
    if (IsV5()) {
        const auto depth = std::find(m_screen.depths.begin(), m_screen.depths.end(), m_screen.currentDepth);
        if (depth != m_screen.depths.end())
            depthIndex = static_cast<int>(depth - m_screen.depths.begin());
        if (m_pRenderer) {
            const std::pair<int, int> size{m_pRenderer->GetBmpWidth(), m_pRenderer->GetBmpHeight()};
            const auto mode = std::find(m_screen.modes.begin(), m_screen.modes.end(), size);
            if (mode != m_screen.modes.end())
                resolutionIndex = static_cast<int>(mode - m_screen.modes.begin());
        }
    }
    // Auto depth is reported as one past the last depth. With depths {8, 16, 32} it is 3, whereas
    // a current depth of 16 would otherwise give 1.
    if (m_bDepthAuto)
        depthIndex = static_cast<int>(m_screen.depths.size());
    lists.unlock();
    Toolkit::MessageUpdateToolbar update(resolutionIndex, depthIndex);
    SendToController(update);
}
