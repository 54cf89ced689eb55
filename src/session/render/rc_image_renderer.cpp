/*
 * Builds and keeps the picture of the remote screen. CreateBitmap reads the host's bitmap header
 * and stores a copy with its colour data, from which it derives channel masks and palette tables.
 * It then allocates the screen image and a display bitmap sized for the zoom, passes the format to
 * each component and tells the canvas. SetPalette refreshes the tables in place, SetZoom and auto
 * zoom rebuild only the display bitmap, and ZPos and NZPos map between image and display
 * coordinates. Rebuilds run under the bitmap lock with the ready flag cleared, and a failed
 * rebuild leaves it clear.
 */
#include "session/render/rc_image_renderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/cstring.h"
#include "platform/system/debug_output.h"
#include "session/render/rc_image_source.h"
#include "session/screen/screen_format.h"
#include "toolkit/bitmap.h"

namespace {

bool IsKnownDepth(int depth)
{
    return depth == 1 || depth == 4 || depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// The shift that brings a mask's top bit to bit 7: right for masks above 255, left for
// smaller ones; 0 for a mask of 0.
void ShiftOfMask(uint32_t mask, int* shift, bool* left)
{
    *shift = 0;
    *left = false;
    if (mask == 0)
        return;
    if (mask > 255) {
        // Example: 0xF800 is shifted right 8 times to 0xF8; 0x1F is shifted left 3 times to 0xF8.
        while (mask > 255) {
            mask >>= 1;
            ++*shift;
        }
        return;
    }
    *left = true;
    while (mask <= 127) {
        mask <<= 1;
        ++*shift;
    }
}

// Colour data entries of a format: biClrUsed or the depth's table, and the three masks.
uint64_t FormatEntries(const BitmapInfoHeader& info)
{
    uint64_t entries = info.biClrUsed ? info.biClrUsed : static_cast<uint64_t>(ColorTableCount(info.biBitCount));
    // With bitfields, the three masks count as three more four-byte entries.
    if (info.biCompression == kBiBitfields)
        entries += 3;
    return entries;
}

// The most entries a format copy keeps: a full 8-bit table and the three masks.
constexpr uint64_t kMaxFormatEntries = 256 + 3;

}  // namespace

namespace {

std::atomic<int> s_injectedFailures{0};

// One injected allocation failure is used up.
bool TakeInjectedFailure()
{
    int left = s_injectedFailures.load();
    // compare_exchange_weak reloads left when it fails, so concurrent takers each use up exactly
    // one failure and the count never drops below zero.
    while (left > 0) {
        if (s_injectedFailures.compare_exchange_weak(left, left - 1))
            return true;
    }
    return false;
}

}  // namespace

void CRCImageRenderer::FailScreenAllocations(int count)
{
    s_injectedFailures = count > 0 ? count : 0;
}

CRCImageRenderer::CRCImageRenderer(IRenderCanvas* canvas) : CImageRenderer(canvas)
{
    // Resetting sets the zoom to 100 percent and the forward factor to 0x10000, which is 1.0 in
    // the 16.16 fixed point that ZPos uses.
    CRCImageRenderer::Reset();
}

CRCImageRenderer::~CRCImageRenderer() = default;

void CRCImageRenderer::Reset()
{
    RendererBitmapLock lock(*this);
    CImageRenderer::Reset();
    m_nOriginX = 0;
    m_nOriginY = 0;
    m_nZoomedWidth = 0;
    m_nZoomedHeight = 0;
    m_bAutoZoom = 0;
    m_pScreenBits.reset();
    m_screenSize = 0;
    m_format.clear();
    m_nFormatEntries = 0;
    m_nZoom = 100;
    m_dwForward = 0x10000;
    m_nMappedZoom = 100;
}

int CRCImageRenderer::FitZoom(const Toolkit::Rect& client) const
{
    // Callers set a nonzero image size first. Example: a client of 800 by 600 over a 1600 by 1000
    // image gives min(0.6, 0.5) times 100, so 50, which is then clamped to kMinZoom..kMaxZoom.
    const double fit = 100.0 * std::min(static_cast<double>(client.bottom) / m_nHeight,
                                        static_cast<double>(client.right) / m_nWidth);
    return static_cast<int>(std::clamp(fit, static_cast<double>(kMinZoom), static_cast<double>(kMaxZoom)));
}

void CRCImageRenderer::ComputeZoomGeometry()
{
    const uint32_t width = static_cast<uint32_t>(m_nWidth.load());
    const uint32_t height = static_cast<uint32_t>(m_nHeight.load());
    const uint32_t zoom = static_cast<uint32_t>(m_nZoom.load());
    m_nMappedZoom = static_cast<int>(zoom);
    if (width == 0 || height == 0) {
        m_nZoomedWidth = 0;
        m_nZoomedHeight = 0;
        return;
    }
    // A picture too small to show at this zoom keeps one pixel.
    const uint32_t zoomedWidth = std::max(1u, width * zoom / 100);
    const uint32_t zoomedHeight = std::max(1u, height * zoom / 100);
    m_nZoomedWidth = static_cast<int>(zoomedWidth);
    m_nZoomedHeight = static_cast<int>(zoomedHeight);
    // Example: width 1000 at zoom 150 gives 1500, and the forward factor (1500 << 16) / 1000 is
    // 98304, which is 1.5 in 16.16, so ZPos(10) is 15.
    m_dwForward = (zoomedWidth << 16) / width;
}

void CRCImageRenderer::SetMasks(const BitmapInfoHeader& info, const unsigned char* masks)
{
    static constexpr uint32_t kDefault16[3] = {0x7C00, 0x03E0, 0x001F};
    static constexpr uint32_t kDefault32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const uint32_t* defaults = nullptr;
    // Without bitfields, the masks are the defaults for the depth; 1, 4 and 8 bits get no masks
    // and leave the channels as they were.
    if (info.biCompression != kBiBitfields) {
        if (info.biBitCount == 15 || info.biBitCount == 16)
            defaults = kDefault16;
        else if (info.biBitCount == 24 || info.biBitCount == 32)
            defaults = kDefault32;
        else
            return;
    }
    static const wchar_t* const kNames[3] = {L"R Mask : %x, %d", L"G Mask : %x, %d", L"B Mask : %x, %d"};
    for (int i = 0; i < 3; ++i) {
        Channel& channel = m_channels[i];
        // With bitfields, the masks are read little-endian from the start of the stored colour
        // data.
        channel.mask = defaults ? defaults[i] : ReadLittleEndian(masks, 4, 4 * static_cast<size_t>(i));
        ShiftOfMask(channel.mask, &channel.shift, &channel.left);
        CString line;
        line.Format(kNames[i], channel.mask, channel.shift);
        OutputDebugStringW(line);
    }
}

void CRCImageRenderer::BuildTables()
{
    m_colors.fill(0);
    m_greys.fill(0);
    // The count never exceeds the entries the copy holds, so a short table leaves the rest of both
    // tables zero.
    const int count = std::min(ColorTableCount(m_nDepth), m_nFormatEntries);
    for (int i = 0; i < count; ++i) {
        const unsigned char* entry = m_format.data() + kBitmapInfoHeaderSize + 4 * static_cast<size_t>(i);
        // Entries are four bytes (blue, green, red, one unused). They become R, G, B triples in
        // the colour table and three equal grey bytes in the grey table.
        const uint8_t blue = entry[0], green = entry[1], red = entry[2];
        m_colors[3 * i] = red;
        m_colors[3 * i + 1] = green;
        m_colors[3 * i + 2] = blue;
        const uint8_t grey = GreyOf(red, green, blue);
        m_greys[3 * i] = m_greys[3 * i + 1] = m_greys[3 * i + 2] = grey;
    }
}

unsigned char* CRCImageRenderer::CreateBitmap(const void* header, DWORD length, int* sizeChanged, bool keepImage)
{
    BitmapInfoHeader info;
    if (!ReadBitmapInfoHeader(header, length, &info))
        return nullptr;
    const int width = info.biWidth;
    const int height = info.biHeight;
    const int depth = info.biBitCount;
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide || !IsKnownDepth(depth))
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(header);

    RendererBitmapLock lock(*this);
    // LockBitmap clears the ready flag inside the recursive bitmap lock. Every failure below
    // returns with the flag still clear, so CanConvert refuses the half-built state.
    LockBitmap();
    const int oldWidth = m_nWidth;
    const int oldHeight = m_nHeight;
    // The screen image and its contents survive only when keepImage is set and HasImage agrees for
    // the new size and depth.
    const bool keep = keepImage && HasImage(width, height, depth);
    m_nWidth = width;
    m_nHeight = height;
    m_nDepth = depth;

    if (m_bFirstPicture) {
        Toolkit::Rect client;
        if (m_pCanvas)
            m_pCanvas->GetClientRect(&client);
        // Only the first picture chooses auto zoom, and only when the client area is known and is
        // smaller than the image in either direction.
        if (!(client == Toolkit::Rect{}) && (client.right < width || client.bottom < height)) {
            m_bAutoZoom = 1;
            m_nZoom = FitZoom(client);
        }
        m_bFirstPicture = 0;
    }

    // The format copy: the 40-byte header and the colour data that follows biSize, as
    // much as the header holds (missing bytes are zero).
    const uint64_t entries = std::min(FormatEntries(info), kMaxFormatEntries);
    // Example: biClrUsed 16 without bitfields gives 16 entries and 40 + 64 = 104 bytes; the cap of
    // 259 entries limits the copy to 1076 bytes.
    const size_t copyLength = kBitmapInfoHeaderSize + 4 * static_cast<size_t>(entries);
    try {
        m_format.assign(copyLength, 0);
    } catch (const std::bad_alloc&) {
        m_format.clear();
        m_nFormatEntries = 0;
        if (m_pCanvas)
            m_pCanvas->SetOutOfMemory();
        return nullptr;
    }
    std::memcpy(m_format.data(), bytes, kBitmapInfoHeaderSize);
    // Colour data is taken from offset biSize, so any part of a header longer than 40 bytes is
    // skipped over.
    const size_t available = std::min<size_t>(length - info.biSize, copyLength - kBitmapInfoHeaderSize);
    std::memcpy(m_format.data() + kBitmapInfoHeaderSize, bytes + info.biSize, available);
    m_nFormatEntries = static_cast<int>(entries);

    SetMasks(info, m_format.data() + kBitmapInfoHeaderSize);

    const size_t stride = static_cast<size_t>(ScreenImageStride(depth, width));
    if (!keep) {
        m_pScreenBits.reset();
        m_screenSize = 0;
        if (!TakeInjectedFailure())
            m_pScreenBits.reset(new (std::nothrow) unsigned char[stride * static_cast<size_t>(height)]);
        if (!m_pScreenBits) {
            if (m_pCanvas)
                m_pCanvas->SetOutOfMemory();
            return nullptr;
        }
        m_screenSize = stride * static_cast<size_t>(height);
        std::memset(m_pScreenBits.get(), 0, m_screenSize);
    }
    m_nStride = static_cast<int>(stride);

    BuildTables();

    ComputeZoomGeometry();
    delete m_pDisplay;
    m_pDisplay = Create24BitDIBSection(m_nZoomedWidth, m_nZoomedHeight, &m_pDisplayBits, 0);
    if (!m_pDisplayBits) {
        delete m_pDisplay;
        m_pDisplay = nullptr;
        // Without a display bitmap the screen image is dropped too, so SetZoom sees no picture and
        // only stores its percentage for the next format.
        m_pScreenBits.reset();
        m_screenSize = 0;
        if (m_pCanvas)
            m_pCanvas->SetZoomOutOfMemory();
        return nullptr;
    }

    {
        CComCritSecLock<CComAutoCriticalSection> components(m_csComponents);
        for (CImageComponent* component : m_components)
            component->CreateBitmap(header, length);
    }

    if (width != oldWidth || height != oldHeight) {
        if (sizeChanged)
            *sizeChanged = 1;
        else if (m_pCanvas)
            m_pCanvas->UpdateSize();
    }
    ReleaseBitmap();
    if (m_pCanvas) {
        // These canvas calls come after the ready flag is set, so the queued repaint finds a
        // drawable picture.
        m_pCanvas->InvalidateCanvas();
        m_pCanvas->EnableCanvas();
    }
    return m_pScreenBits.get();
}

unsigned char* CRCImageRenderer::SetPalette(const void* header, DWORD length)
{
    RendererBitmapLock lock(*this);
    BitmapInfoHeader info;
    if (!ReadBitmapInfoHeader(header, length, &info))
        return m_pScreenBits.get();
    // When neither biClrUsed nor the current depth's table gives any entries, everything is left
    // unchanged.
    const uint64_t count = info.biClrUsed ? info.biClrUsed : static_cast<uint64_t>(ColorTableCount(m_nDepth));
    if (count == 0)
        return m_pScreenBits.get();
    // Only entries that both the new header and the stored copy hold.
    const uint64_t inHeader = (length - info.biSize) / 4;
    // Example: a header with biSize 40 and length 104 holds 16 entries; with biClrUsed 256 and 259
    // stored entries, 16 are compared.
    const size_t n = static_cast<size_t>(std::min({count, inHeader, static_cast<uint64_t>(m_nFormatEntries)}));
    const auto* entries = static_cast<const unsigned char*>(header) + info.biSize;
    unsigned char* stored = m_format.data() + kBitmapInfoHeaderSize;
    for (size_t i = 0; i < n; ++i) {
        // Only blue, green and red are compared. On the first difference all n entries are copied
        // over, the tables are rebuilt and the whole display is repainted once.
        if (std::memcmp(entries + 4 * i, stored + 4 * i, 3) != 0) {
            std::memcpy(stored, entries, 4 * n);
            BuildTables();
            Invalidate(0, 0, GetWidth(), GetHeight());
            break;
        }
    }
    return m_pScreenBits.get();
}

void CRCImageRenderer::Invalidate(int left, int top, int right, int bottom)
{
    if (m_pCanvas)
        m_pCanvas->UpdateBmp(left + m_nOriginX, top + m_nOriginY, right + m_nOriginX, bottom + m_nOriginY);
}

void CRCImageRenderer::Invalidate(const Toolkit::Rect* r)
{
    if (r)
        Invalidate(r->left, r->top, r->right, r->bottom);
    else
        Invalidate(0, 0, GetWidth(), GetHeight());
}

int CRCImageRenderer::GetWidth()
{
    return m_nZoomedWidth;
}

int CRCImageRenderer::GetHeight()
{
    return m_nZoomedHeight;
}

int CRCImageRenderer::GetInsideWidth()
{
    return m_nZoomedWidth;
}

int CRCImageRenderer::GetInsideHeight()
{
    return m_nZoomedHeight;
}

int CRCImageRenderer::GetBmpWidth()
{
    return m_nWidth;
}

int CRCImageRenderer::GetBmpHeight()
{
    return m_nHeight;
}

int CRCImageRenderer::ZPos(int v)
{
    // 16.16 fixed point rounded down: at 150 percent, ZPos(3) is 4, since 4.5 is rounded down.
    return static_cast<int>((static_cast<int64_t>(v) * m_dwForward.load()) >> 16);
}

int CRCImageRenderer::NZPos(int v)
{
    return static_cast<int>(ImagePos(v) >> 16);
}

int64_t CRCImageRenderer::ImagePos(int v) const
{
    // Exact, where a truncated inverse factor would fall short of whole pixels (at 150
    // percent, 3k x ((2 << 16) / 3) lies just below pixel 2k).
    const int64_t scaled = static_cast<int64_t>(v) * 100 * 0x10000;
    const int64_t zoom = m_nMappedZoom.load();
    // Negative positions round toward minus infinity, like the arithmetic shift in NZPos: at 200
    // percent, -1 maps to -32768 in 16.16 and so to image pixel -1.
    return scaled >= 0 ? scaled / zoom : -((-scaled + zoom - 1) / zoom);
}

void CRCImageRenderer::ZRect(Toolkit::Rect* r)
{
    *r = Toolkit::Rect{ZPos(r->left), ZPos(r->top), ZPos(r->right), ZPos(r->bottom)};
}

void CRCImageRenderer::NZRect(Toolkit::Rect* r)
{
    *r = Toolkit::Rect{NZPos(r->left), NZPos(r->top), NZPos(r->right), NZPos(r->bottom)};
}

void CRCImageRenderer::SetZoom(int percent, int render, int resize)
{
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    bool outOfMemory = false;
    int zoomedWidth = 0;
    int zoomedHeight = 0;
    {
        // The display bitmap is replaced under the lock, so a new format on the session
        // thread never replaces it at the same time.
        RendererBitmapLock lock(*this);
        if (percent == m_nZoom)
            return;
        m_nZoom = percent;
        if (!m_pScreenBits) {
            // No format yet (or the last one failed): the next one takes the percentage.
            return;
        }
        // The ready flag stays cleared while the display bitmap is rebuilt; on failure it stays
        // clear and the new zoom remains stored.
        LockBitmap();
        ComputeZoomGeometry();
        zoomedWidth = m_nZoomedWidth;
        zoomedHeight = m_nZoomedHeight;
        delete m_pDisplay;
        m_pDisplay = Create24BitDIBSection(zoomedWidth, zoomedHeight, &m_pDisplayBits, 0);
        if (m_pDisplayBits) {
            ReleaseBitmap();
        } else {
            delete m_pDisplay;
            m_pDisplay = nullptr;
            outOfMemory = true;
        }
    }
    if (!m_pCanvas)
        return;
    if (outOfMemory) {
        m_pCanvas->SetZoomOutOfMemory();
        return;
    }
    if (percent >= 100)
        m_pCanvas->DisableMagnifiers();
    if (resize)
        m_pCanvas->UpdateSize();
    if (render) {
        if (percent == 100) {
            const Toolkit::Rect all{0, 0, m_nWidth, m_nHeight};
            // At 100 percent the whole image rectangle is rendered; Render100 takes the lock again
            // and checks the zoom once more.
            Render100(&all);
        } else {
            RenderZoom(0, 0, zoomedWidth, zoomedHeight);
        }
    }
    m_pCanvas->InvalidateCanvas();
}

int CRCImageRenderer::GetZoom()
{
    return m_nZoom;
}

void CRCImageRenderer::SetAutoZoomMode(int on, int render)
{
    if (!on) {
        m_bAutoZoom = 0;
        return;
    }
    if (m_bAutoZoom)
        return;
    m_bAutoZoom = 1;
    ApplyAutoZoom(render);
}

int CRCImageRenderer::IsAutoZoomMode()
{
    return m_bAutoZoom;
}

void CRCImageRenderer::ApplyAutoZoom(int render)
{
    if (!m_bAutoZoom || !m_pCanvas)
        return;
    Toolkit::Rect client;
    m_pCanvas->GetClientRect(&client);
    if (client == Toolkit::Rect{} || m_nWidth == 0 || m_nHeight == 0)
        return;
    // A client area that holds the whole image shows it at 100 percent, and a smaller one fits it;
    // both cases ask for a size update.
    if (client.right >= m_nWidth && client.bottom >= m_nHeight)
        SetZoom(100, render, 1);
    else
        SetZoom(FitZoom(client), render, 1);
}

void CRCImageRenderer::OnResize()
{
    ApplyAutoZoom(1);
}

void CRCImageRenderer::OnMouseMove(unsigned int flags, Toolkit::Point pt)
{
    ForEachVisibleComponent([&](CImageComponent* component) { component->OnMouseMove(flags, pt); });
}

void CRCImageRenderer::DoDrawContent(void* ctx, const Toolkit::Rect* dst, Toolkit::Rect& src)
{
    // The renderer scales itself (UseOSForBitmapScaling is 0): a plain blit.
    CImageRenderer::DoDrawContent(ctx, dst, src);
}

Toolkit::Bitmap* CRCImageRenderer::Create24BitDIBSection(int width, int height, unsigned char** bits, int)
{
    // The display bitmap uses Xrgb pixels, four bytes each. A failed allocation returns null and
    // sets bits to null, which callers test.
    auto* bitmap = new (std::nothrow) Toolkit::Bitmap(width, height, Toolkit::PixelFormat::Xrgb);
    *bits = bitmap ? bitmap->getPointer() : nullptr;
    return bitmap;
}

int CRCImageRenderer::UnfocusedState()
{
    if (!m_pCanvas || !m_pCanvas->IsUnfocused())
        return 0;
    // Greyed only when the canvas is unfocused and the toolbar is not in fullscreen;
    // Render100ToBuffer reads this to choose grey conversion.
    return m_pCanvas->IsToolbarInFullscreen() ? 0 : 1;
}

int CRCImageRenderer::UseOSForBitmapScaling()
{
    return 0;
}
