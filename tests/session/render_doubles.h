// Doubles of what the renderers draw into: a canvas that records the renderer's requests
// ("UpdateBmp(l,t,r,b)", "InvalidateCanvas", "UpdateSize", "EnableCanvas",
// "SetOutOfMemory", "SetZoomOutOfMemory", "DisableMagnifiers") with settable flags and
// client rectangle, and a window that records blits and clip calls instead of drawing
// ("initClip", "exclude(l,t,r,b)", "setClip", "mirrorBlit(dx,dy,w,h,sx,sy)"). Both may be
// called from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "session/bitmap_info.h"
#include "session/image_component.h"
#include "session/render_canvas.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/window.h"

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

// A window that records instead of drawing (it is never created).
class RecordingWindow : public Toolkit::Window {
public:
    RecordingWindow() : Toolkit::Window(new Toolkit::WindowPrivate(nullptr)) {}

    void initClipRegion() override { record.Add("initClip"); }
    void excludeClipRect(const Toolkit::Rect& r) override
    {
        record.Add(RectText("exclude", r.left, r.top, r.right, r.bottom));
    }
    void setClipRegion() override { record.Add("setClip"); }
    void mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Toolkit::Bitmap*) override;

    Recorder record;
};

class RecordingCanvas : public IRenderCanvas {
public:
    Toolkit::Window* GetCanvasWindow() override { return &window; }
    void SetRenderer(CImageRenderer* renderer) override { this->renderer = renderer; }
    void GetClientRect(Toolkit::Rect* rect) override;
    void UpdateBmp(int left, int top, int right, int bottom) override
    {
        record.Add(RectText("UpdateBmp", left, top, right, bottom));
    }
    void InvalidateCanvas() override { record.Add("InvalidateCanvas"); }
    void UpdateSize() override { record.Add("UpdateSize"); }
    void EnableCanvas() override { record.Add("EnableCanvas"); }
    void SetOutOfMemory() override { record.Add("SetOutOfMemory"); }
    void SetZoomOutOfMemory() override { record.Add("SetZoomOutOfMemory"); }
    bool IsUnfocused() override { return unfocused; }
    bool IsOpen() override { return open; }
    bool IsSessionRunning() override { return running; }
    bool IsToolbarInFullscreen() override { return fullscreen; }
    void DisableMagnifiers() override { record.Add("DisableMagnifiers"); }

    void SetClient(int width, int height);

    RecordingWindow window;
    Recorder record;
    CImageRenderer* renderer = nullptr;
    std::atomic<bool> unfocused{false};
    std::atomic<bool> open{true};
    std::atomic<bool> running{true};
    std::atomic<bool> fullscreen{false};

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
