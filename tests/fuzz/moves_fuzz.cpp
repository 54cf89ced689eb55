// libFuzzer target: screen moves on an image made first. The first byte picks the
// image's depth (4, 8, 15, 16, 24 or 32) and the back buffer; then each MOVES packet is
// two bytes of body length and the body (count, csize, usize, compression, then the
// entries as sent). Every packet must apply or end the session, without a fault, leak,
// write outside the image or large allocation.
#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        screen_fuzz::PrepareImage(task, data[0]);
        size_t at = 1;
        while (at + 2 <= size && task.IsSessionOk()) {
            const size_t wanted = static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8;
            at += 2;
            const size_t length = std::min(wanted, size - at);
            screen_fuzz::Feed(task, screen_fuzz::Packet(112, data + at, length), 5840);
            at += length;
        }
    }
    CKMCException::ClearException();
    return 0;
}
