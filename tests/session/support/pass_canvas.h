// A canvas that lets every conversion of a renderer run and ignores its requests: for
// benchmarks and fuzz targets, which need no window. Without GTK headers.
#pragma once

#include <atomic>

#include "session/render/render_canvas.h"
#include "toolkit/rect.h"

namespace session_test {

class PassCanvas : public IRenderCanvas {
public:
    Toolkit::Window* GetCanvasWindow() override { return nullptr; }
    void SetRenderer(std::shared_ptr<CImageRenderer>) override {}
    void GetClientRect(Toolkit::Rect* rect) override { *rect = client; }
    void UpdateBmp(int, int, int, int) override {}
    void InvalidateCanvas() override {}
    void UpdateSize() override {}
    void EnableCanvas() override {}
    void SetOutOfMemory() override {}
    void SetZoomOutOfMemory() override {}
    bool IsUnfocused() override { return unfocused; }
    bool IsOpen() override { return true; }
    bool IsSessionRunning() override { return true; }
    bool IsToolbarInFullscreen() override { return false; }
    void DisableMagnifiers() override {}

    Toolkit::Rect client;
    std::atomic<bool> unfocused{false};
};

}  // namespace session_test
