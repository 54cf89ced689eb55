// libFuzzer target: screen deltas on an image made first. The first byte picks the
// image's depth (4, 8, 15, 16, 24 or 32), the back buffer, and the size of the frames
// the deltas arrive in (whole, or in parts, with the partial checks let run between
// them); then each delta is two bytes of body length and the body (the 32-byte header
// after the packet's own, then the payload). Every delta must apply, wait, or end the
// session, without a fault, leak, overread, write outside the image or large allocation.
#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const size_t frames[] = {5840, 1, 7, 100, 1000, 3000};
    if (size < 1)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        screen_fuzz::PrepareImage(task, data[0]);
        const size_t frame = frames[(data[0] >> 3) % 6];
        size_t at = 1;
        while (at + 2 <= size && task.IsSessionOk()) {
            const size_t wanted = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8;
            at += 2;
            const size_t length = std::min(wanted, size - at);
            screen_fuzz::Feed(task, screen_fuzz::Packet(104, data + at, length), frame);
            at += length;
        }
    }
    CKMCException::ClearException();
    return 0;
}
