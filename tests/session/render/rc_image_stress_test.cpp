// The screen renderer used by both threads at once, as a session does: the session thread
// makes formats, writes pixels and renders while the GUI thread zooms, paints, switches
// auto-zoom and the grey state, and adds and removes components. Run under ASan and TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "render_fixture.h"

namespace session_test {
namespace {

TEST_F(ScreenRendererTest, SessionAndGuiThreadsShareTheRenderer)
{
    // Turns off the doubles' logs. This test checks only that both threads keep working to the
    // end.
    canvas.record.enabled = false;
    canvas.window.record.enabled = false;
    canvas.SetClient(300, 200);
    std::vector<uint32_t> table(256);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint32_t>(i * 0x010203);
    // The formats change size, stride, depth and palette on each rebuild, including an odd 97 x 61
    // 4-bit picture with 16 entries.
    const std::vector<uint8_t> formats[] = {
        FormatHeader(320, 240, 32),
        FormatHeader(256, 256, 16, kBiBitfields, 0, {0xF800, 0x07E0, 0x001F}),
        FormatHeader(200, 150, 8, kBiRgb, 0, table),
        FormatHeader(97, 61, 4, kBiRgb, 16, std::vector<uint32_t>(table.begin(), table.begin() + 16)),
        FormatHeader(320, 240, 24),
    };
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};

    std::thread session([&] {
        std::mt19937 random(1);
        size_t next = 0;
        while (!stop) {
            const auto& header = formats[next++ % std::size(formats)];
            {
                // The screen-image handlers hold the lock around the rebuild and the fill.
                RendererBitmapLock lock(renderer);
                unsigned char* bits = renderer.CreateBitmap(header.data(), static_cast<DWORD>(header.size()));
                ASSERT_NE(bits, nullptr);
                // The size is read under the same lock as CreateBitmap, so it matches the buffer
                // just made. Every seventh byte is written.
                const size_t size = static_cast<size_t>(renderer.GetStride()) * renderer.GetBmpHeight();
                for (size_t i = 0; i < size; i += 7)
                    bits[i] = static_cast<unsigned char>(random());
            }
            renderer.SetPalette(header.data(), static_cast<DWORD>(header.size()));
            for (int i = 0; i < 20 && !stop; ++i) {
                const int w = renderer.GetBmpWidth(), h = renderer.GetBmpHeight();
                // The corner lies inside the picture, but right and bottom may run up to 64 past
                // it, so RenderScreen must clip.
                const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
                const int right = x + 1 + static_cast<int>(random() % 64);
                const Toolkit::Rect r{x, y, right, y + 1 + static_cast<int>(random() % 64)};
                renderer.RenderScreen(&r);
            }
            renderer.RenderScreen(nullptr);
            ++frames;
        }
    });

    std::mt19937 random(2);
    RecordingComponent components[3] = {{0, 0, 10, 10, true}, {20, 20, 5, 5, false}, {50, 5, 30, 30, true}};
    components[0].record.enabled = components[1].record.enabled = components[2].record.enabled = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int paints = 0;
    int added[3] = {0, 0, 0};
    // Runs for at least 1.5 seconds and until the session thread has finished 10 frames.
    while (std::chrono::steady_clock::now() < until || frames < 10) {
        switch (random() % 6) {
        case 0:
            renderer.SetZoom(20 + static_cast<int>(random() % 181), 1, 1);
            break;
        case 1: {
            // Paints only under the lock and while ready, with horizontal offsets from -20 to 19.
            RendererBitmapLock lock(renderer);
            if (renderer.IsReady()) {
                const Toolkit::Rect rect{0, 0, 300, 200};
                renderer.GetBits(nullptr, &rect, static_cast<int>(random() % 40) - 20, 3);
                ++paints;
            }
            break;
        }
        case 2: {
            // added counts each component's entries, so removals never outnumber adds, while
            // duplicates are allowed.
            const size_t i = random() % 3;
            if (random() % 2) {
                renderer.AddComponent(&components[i]);
                ++added[i];
            } else if (added[i] > 0) {
                renderer.RemoveComponent(&components[i]);
                --added[i];
            }
            break;
        }
        case 3:
            renderer.OnMouseMove(0, Toolkit::Point(static_cast<int>(random() % 300), static_cast<int>(random() % 200)));
            break;
        case 4:
            renderer.SetAutoZoomMode(static_cast<int>(random() % 2), 1);
            canvas.SetClient(100 + static_cast<int>(random() % 400), 100 + static_cast<int>(random() % 300));
            renderer.OnResize();
            break;
        default:
            canvas.unfocused = random() % 2 != 0;
            canvas.fullscreen = random() % 3 == 0;
            renderer.ZPos(static_cast<int>(random() % 1000));
            renderer.NZPos(renderer.GetWidth());
            break;
        }
    }
    stop = true;
    session.join();
    // Removes every remaining entry after the join, so the renderer keeps no pointer to these
    // locals once they go.
    for (size_t i = 0; i < 3; ++i)
        while (added[i]-- > 0)
            renderer.RemoveComponent(&components[i]);
    EXPECT_GT(paints, 0);
    EXPECT_GE(frames, 10);
}

}  // namespace
}  // namespace session_test
