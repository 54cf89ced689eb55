// libFuzzer target: the progressive channel's byte stream on an image made first. The
// first byte picks the image's depth (4, 8, 15, 16, 24 or 32) and the back buffer, the
// second how the stream is cut into frames (its bits seed the frame sizes, 1 to 9000
// bytes); the rest is the stream itself: deltas, screen inits and any other packets,
// whole or cut anywhere. Every frame must apply, wait, or end the session, without a
// fault, leak, write outside the image or large allocation.
#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        screen_fuzz::PrepareImage(task, data[0]);
        uint32_t seed = data[1] * 2654435761u + 1;
        std::vector<unsigned char> piece;
        for (size_t at = 2; at < size && task.IsSessionOk();) {
            seed = seed * 1103515245u + 12345u;
            const size_t frame = (seed >> 16) % 4 == 0 ? 1 + (seed >> 8) % 9000 : 1 + (seed >> 8) % 64;
            const size_t n = std::min(frame, size - at);
            piece.assign(data + at, data + at + n);
            task.ReceivedData(kVChannelTagPROG, piece.data(), static_cast<DWORD>(n));
            at += n;
        }
    }
    CKMCException::ClearException();
    return 0;
}
