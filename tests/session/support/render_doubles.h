// Doubles of what the renderers draw into: a canvas that records the renderer's requests
// ("UpdateBmp(l,t,r,b)", "InvalidateCanvas", "UpdateSize", "EnableCanvas",
// "SetOutOfMemory", "SetZoomOutOfMemory", "DisableMagnifiers") with settable flags and
// client rectangle, and a window that records blits and clip calls instead of drawing
// ("initClip", "exclude(l,t,r,b)", "setClip", "mirrorBlit(dx,dy,w,h,sx,sy)"). Both may be
// called from several threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/screen/bitmap_info.h"
#include "session/render/image_component.h"
#include "session/render/image_renderer.h"
#include "session/render/render_canvas.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/window.h"

namespace session_test {

class Recorder {
public:
    void Add(std::string line)
    {
        if (!enabled)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    size_t Count(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t n = 0;
        for (const auto& line : m_lines)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

    // Off: nothing is recorded (long runs).
    std::atomic<bool> enabled{true};

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

std::string RectText(const char* name, int left, int top, int right, int bottom);

// A window that records instead of drawing (it is never created). After Paint it also
// draws its blits and fills into a frame of its own, through its clip region, so a test
// can look at the pixels a paint leaves ("update(l,t,r,b)" records repaint requests).
class RecordingWindow : public Toolkit::Window {
public:
    RecordingWindow() : Toolkit::Window(new Toolkit::WindowPrivate(nullptr)) {}

    void initClipRegion() override;
    void excludeClipRect(const Toolkit::Rect& r) override;
    void intersectClipRect(const Toolkit::Rect& r) override;
    void setClipRegion() override { record.Add("setClip"); }
    void mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Toolkit::Bitmap*) override;
    void fillRectangle(int x, int y, int width, int height, Toolkit::Color color) override;
    void update(const Toolkit::Rect* r) override
    {
        if (r)
            record.Add(RectText("update", r->left, r->top, r->right, r->bottom));
    }

    // A frame of width x height, every pixel (1, 2, 3) until something draws on it.
    void Paint(int width, int height);
    // The frame's pixel: red, green, blue.
    std::array<int, 3> PixelAt(int x, int y) const;

    Recorder record;

private:
    void Put(int x, int y, const unsigned char* rgb);

    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    std::vector<unsigned char> m_frame;  // RGB rows
    std::vector<bool> m_clip;            // drawable pixels
};

class RecordingCanvas : public IRenderCanvas {
public:
    Toolkit::Window* GetCanvasWindow() override { return &window; }
    // The renderer given, also kept as a plain pointer (a test's own renderer may be set
    // there directly).
    void SetRenderer(std::shared_ptr<CImageRenderer> renderer) override
    {
        shown = std::move(renderer);
        this->renderer = shown.get();
    }
    void GetClientRect(Toolkit::Rect* rect) override;
    void UpdateBmp(int left, int top, int right, int bottom) override
    {
        record.Add(RectText("UpdateBmp", left, top, right, bottom));
    }
    void NoteHostFrame() override { ++hostFrames; }
    void InvalidateCanvas() override { record.Add("InvalidateCanvas"); }
    void UpdateSize() override { record.Add("UpdateSize"); }
    void EnableCanvas() override { record.Add("EnableCanvas"); }
    void SetOutOfMemory() override { record.Add("SetOutOfMemory"); }
    void SetZoomOutOfMemory() override { record.Add("SetZoomOutOfMemory"); }
    bool IsUnfocused() override { return unfocused; }
    bool IsOpen() override { return open; }
    bool IsSessionRunning() override { return running; }
    bool IsToolbarInFullscreen() override { return fullscreen; }
    void DisableMagnifiers() override
    {
        record.Add("DisableMagnifiers");
        if (onDisableMagnifiers)
            onDisableMagnifiers();
    }
    Toolkit::MessageListener* GetCanvasListener() override { return listener; }
    int XScr2Bmp(int x) override { return renderer ? renderer->NZPos(x - marginX + scrollX) : x; }
    int YScr2Bmp(int y) override { return renderer ? renderer->NZPos(y - marginY + scrollY) : y; }
    int GetMarginX() const override { return marginX; }
    int GetMarginY() const override { return marginY; }
    int GetScrollX() const override { return scrollX; }
    int GetScrollY() const override { return scrollY; }

    void SetClient(int width, int height);

    RecordingWindow window;
    Recorder record;
    CImageRenderer* renderer = nullptr;
    std::shared_ptr<CImageRenderer> shown;
    std::atomic<bool> unfocused{false};
    std::atomic<bool> open{true};
    std::atomic<bool> running{true};
    std::atomic<bool> fullscreen{false};
    // Where the session's cursor message goes (null: nowhere), and what the canvas does
    // when the zoom switches the magnifiers off (the real canvas tells the session).
    Toolkit::MessageListener* listener = nullptr;
    std::function<void()> onDisableMagnifiers;
    std::atomic<int> marginX{0};
    std::atomic<int> marginY{0};
    std::atomic<int> scrollX{0};
    std::atomic<int> scrollY{0};
    std::atomic<int> hostFrames{0};  // frame markers the session passed on

private:
    std::mutex m_mutex;
    Toolkit::Rect m_client;
};

// A component that records its calls ("draw", "update(l,t,r,b)", "move(x,y)", "format").
class RecordingComponent : public CImageComponent {
public:
    RecordingComponent(int x, int y, int width, int height, bool visible);
    void GetBits(void* ctx, Toolkit::Rect* dst, int dx, int dy) override;
    void UpdateRect(const Toolkit::Rect* rect) override;
    void OnMouseMove(unsigned int flags, Toolkit::Point pt) override;
    int CreateBitmap(const void* header, DWORD length) override;

    Recorder record;
};

// A format header: the 40-byte information header and the colour data words.
std::vector<uint8_t> FormatHeader(int width, int height, int depth, uint32_t compression = kBiRgb,
                                  uint32_t clrUsed = 0, const std::vector<uint32_t>& colorData = {});
// A colour-table entry (blue, green, red, 0) as a little-endian word.
constexpr uint32_t Entry(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint32_t{blue} | (uint32_t{green} << 8) | (uint32_t{red} << 16);
}

}  // namespace session_test
