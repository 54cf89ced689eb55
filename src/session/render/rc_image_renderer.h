// CRCImageRenderer: the renderer of the remote screen. It keeps the screen image in the
// host's own format (the decoders write it) and converts changed areas into the display
// bitmap (24-bit colour in Xrgb words, the X server's own layout, so that painting only
// copies) at a zoom of 20 to 200 percent, in colour or, while the canvas is
// unfocused outside full screen, in grey: at 100 percent pixel for pixel, above it
// bilinearly, below it by area average, all in 16.16 fixed point.
//
// Screen image: width x height pixels of 4, 8, 15, 16, 24 or 32 bits, rows bottom row
// first, each GetStride() bytes (ScreenImageStride; depth 15 is 2 bytes a pixel). A
// 15- to 32-bit pixel's channel is (pixel AND mask) shifted so that the mask's top bit
// lands on bit 7; 4- and 8-bit pixels index a full colour table of 16 or 256 entries
// (entries the format does not carry are black). Grey of (R, G, B) is
// G / 2 + B / 4 + R / 4.
//
// Threads: CreateBitmap, SetPalette and RenderScreen run on the session thread; SetZoom,
// SetAutoZoomMode, ApplyAutoZoom and OnResize on the GUI thread. Each of them takes the
// bitmap lock itself where it touches the bitmaps (it may already be held: the lock is
// recursive). Every conversion first checks, under the bitmap lock, that the session
// runs, the canvas is open and the renderer is ready; it reads the grey state once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "session/screen/bitmap_info.h"
#include "session/render/image_renderer.h"

class CRCImageRenderer : public CImageRenderer {
public:
    static constexpr int kMinZoom = 20;
    static constexpr int kMaxZoom = 200;
    // Widest and tallest screen image taken (keeps the 16.16 arithmetic in 32 bits).
    static constexpr int kMaxImageSide = 16384;

    explicit CRCImageRenderer(IRenderCanvas* canvas);
    ~CRCImageRenderer() override;

    void Reset() override;

    // Rebuilds both bitmaps for a new screen format: `header` is the format header with
    // its colour data, `length` the bytes readable there. Returns the screen image's
    // memory (GetStride() x GetBmpHeight() bytes), or null: a header that cannot be used
    // (size outside 1..kMaxImageSide, a depth other than 1, 4, 8, 15, 16, 24 or 32; the
    // renderer is left as it was) or no memory (the canvas's out-of-memory state, not
    // ready). When the size changed, *sizeChanged = 1 if given, else the canvas lays out
    // again. keepImage keeps the screen image and its pixels when the new format has its
    // size and depth. Session thread.
    unsigned char* CreateBitmap(const void* header, DWORD length, int* sizeChanged = nullptr, bool keepImage = false);
    // Whether it has a screen image of that size and depth (one that keepImage keeps).
    bool HasImage(int width, int height, int depth) const
    {
        return m_pScreenBits && m_nWidth == width && m_nHeight == height && m_nDepth == depth;
    }
    // Diagnostics for tests and the stand-in: the next `count` screen-image allocations
    // (of any renderer) fail as if memory had run out. Any thread.
    static void FailScreenAllocations(int count);
    // Takes a new colour table from `header` (as CreateBitmap's); when one of the first
    // three bytes of an entry differs, the stored copy and the grey table are renewed and
    // the picture repainted (the caller renders next). Returns the screen image's memory.
    unsigned char* SetPalette(const void* header, DWORD length);

    // Converts image area r (rows from the top; null: all) and repaints it (at the end
    // of the batch when the calling thread has one open, see RepaintBatch).
    void RenderScreen(const Toolkit::Rect* r) override;
    // The host's frame ended: its changes were rendered (RenderScreen converts at once).
    void NoteHostFrame()
    {
        if (m_pCanvas)
            m_pCanvas->NoteHostFrame();
    }
    // 100-percent conversion of buffer area r (rows counted from the bottom).
    void Render100(const Toolkit::Rect* r);
    // The conversion itself, to column x and buffer row y of dst (its memory `bits`, in
    // its format: Xrgb, Rgb or Rgba); clipped to the image and to dst.
    void Render100ToBuffer(const Toolkit::Rect* r, int x, int y, Toolkit::Bitmap* dst, unsigned char* bits);
    // Scaled conversion of display area [x0, x1) x [y0, y1) (buffer rows from the bottom).
    void RenderZoom(int x0, int y0, int x1, int y1);

    // Repaint requests, display coordinates (null: the whole picture).
    void Invalidate(int left, int top, int right, int bottom);
    void Invalidate(const Toolkit::Rect* r) override;
    // Invalidate now, or noted in the calling thread's open batch.
    void Repaint(const Toolkit::Rect& area);

    // The zoomed size, and the image size.
    int GetWidth() override;
    int GetHeight() override;
    int GetInsideWidth() override;
    int GetInsideHeight() override;
    int GetBmpWidth() override;
    int GetBmpHeight() override;

    // ZPos: (v x forward factor) >> 16 in signed arithmetic (negative values round down).
    // NZPos: the image pixel that display coordinate v shows, ImagePos(v) >> 16.
    int ZPos(int v) override;
    int NZPos(int v) override;
    // The image coordinate (16.16) at display coordinate v on either axis, rows from the
    // top: v x 100 / zoom, rounded down. It is the one mapping of the picture: a scaled
    // conversion draws display pixel v from image pixel ImagePos(v) >> 16, blended toward
    // the next one by the fraction (above 100 percent), or from the image area
    // [ImagePos(v), ImagePos(v + 1)) (below); the pointer maps through it too, so the
    // host hears of the pixel drawn under the pointer.
    int64_t ImagePos(int v) const;
    void ZRect(Toolkit::Rect* r);
    void NZRect(Toolkit::Rect* r);

    // Zoom limited to 20..200; the current value changes nothing. Without a format the
    // percentage is kept for the first one. GUI thread.
    void SetZoom(int percent, int render, int resize) override;
    int GetZoom() override;
    void SetAutoZoomMode(int on, int render) override;
    int IsAutoZoomMode() override;
    // Refits the zoom to the canvas when auto-zoom is on.
    void ApplyAutoZoom(int render) override;
    void OnResize() override;
    // Passes the move to every visible component.
    void OnMouseMove(unsigned int flags, Toolkit::Point pt) override;
    void DoDrawContent(void* ctx, const Toolkit::Rect* dst, Toolkit::Rect& src) override;

    // A display bitmap of w x h (24-bit colour in Xrgb words), *bits its memory (null
    // when it has none).
    Toolkit::Bitmap* Create24BitDIBSection(int width, int height, unsigned char** bits, int unused);
    // 1 when the picture is to be shown grey.
    int UnfocusedState();
    // 0: the renderer scales itself.
    int UseOSForBitmapScaling();

    // The screen image, for the decoders (session thread).
    unsigned char* GetScreenBits() const { return m_pScreenBits.get(); }
    int GetStride() const { return m_nStride.load(); }
    int GetDepth() const { return m_nDepth.load(); }
    // The 16.16 factor of display pixels per image pixel.
    uint32_t GetForwardFactor() const { return m_dwForward.load(); }
    // The mask and shift of channel 0 red, 1 green, 2 blue; a negative shift is a left one.
    uint32_t GetChannelMask(int channel) const { return m_channels[channel].mask; }
    int GetChannelShift(int channel) const
    {
        return m_channels[channel].left ? -m_channels[channel].shift : m_channels[channel].shift;
    }

    // How one conversion reads the image (rc_image_source.h); copied under the bitmap lock.
    struct Source;
    // What the scaled conversions work in (rc_image_zoom.cpp).
    struct ZoomScratch;
    struct ZoomScratchDeleter {
        void operator()(ZoomScratch* scratch) const;
    };

private:
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        bool left = false;
    };
    Source MakeSource(bool grey) const;
    // Under the bitmap lock: the session runs, the canvas is open, ready, bitmaps present.
    bool CanConvert() const;
    void ComputeZoomGeometry();
    // The masks from the format (BI_BITFIELDS: the three words at `masks`) or the depth's
    // defaults.
    void SetMasks(const BitmapInfoHeader& info, const unsigned char* masks);
    // Rebuilds the colour and grey tables from the stored format copy.
    void BuildTables();
    void RenderBilinear(const Source& source, int x0, int y0, int x1, int y1);
    void RenderAreaAverage(const Source& source, int x0, int y0, int x1, int y1);
    int FitZoom(const Toolkit::Rect& client) const;

    std::unique_ptr<unsigned char[]> m_pScreenBits;  // the screen image; m_csBitmap
    std::unique_ptr<ZoomScratch, ZoomScratchDeleter> m_pZoomScratch;  // m_csBitmap
    size_t m_screenSize = 0;
    std::vector<unsigned char> m_format;  // the format header and its colour data
    int m_nFormatEntries = 0;             // colour-data entries m_format holds
    std::atomic<int> m_nZoomedWidth{0};
    std::atomic<int> m_nZoomedHeight{0};
    std::atomic<int> m_nZoom{100};
    std::atomic<uint32_t> m_dwForward{0x10000};
    std::atomic<int> m_nMappedZoom{100};  // the zoom of the geometry ImagePos maps by
    std::atomic<int> m_bAutoZoom{0};
    Channel m_channels[3];                   // red, green, blue
    std::array<uint8_t, 256 * 3> m_colors{};  // R, G, B of each table entry
    std::array<uint8_t, 256 * 3> m_greys{};   // the grey of each entry, thrice
    int m_bFirstPicture = 1;
};
