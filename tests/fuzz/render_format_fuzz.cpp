// libFuzzer target: arbitrary bytes as a screen format header (with its colour data)
// handed to the screen renderer, then as the screen image's pixels, converted at the
// zoom the first byte picks (20 + byte % 181; grey from 181 on). Refusal is fine; a fault or overread is not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../session/support/pass_canvas.h"
#include "session/screen/bitmap_info.h"
#include "session/render/rc_image_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const unsigned char* header = data + 1;
    const size_t length = size - 1;
    BitmapInfoHeader info;
    // Keep the images small enough for the fuzzer's memory limit.
    if (!ReadBitmapInfoHeader(header, length, &info) ||
        static_cast<int64_t>(info.biWidth) * info.biHeight > (int64_t{1} << 16))
        return 0;

    session_test::PassCanvas canvas;
    canvas.client = Toolkit::Rect{0, 0, 300, 200};
    canvas.unfocused = choice >= 181;
    CRCImageRenderer renderer(&canvas);
    unsigned char* bits = nullptr;
    {
        RendererBitmapLock lock(renderer);
        bits = renderer.CreateBitmap(header, static_cast<DWORD>(length));
    }
    if (!bits)
        return 0;
    const size_t image = static_cast<size_t>(renderer.GetStride()) * static_cast<size_t>(renderer.GetBmpHeight());
    for (size_t i = 0; i < image; ++i)
        bits[i] = data[i % size];
    renderer.SetPalette(header, static_cast<DWORD>(length));
    renderer.SetZoom(20 + choice % 181, 1, 0);
    const Toolkit::Rect part{-3, 2, renderer.GetBmpWidth() / 2 + 5, renderer.GetBmpHeight() + 4};
    renderer.RenderScreen(&part);
    renderer.SetZoom(100, 1, 0);
    renderer.RenderScreen(nullptr);
    return 0;
}
