// libFuzzer target: screen information and screen inits. The first byte picks the
// protocol version (3 or 4) and the back buffer; then each packet is a byte that picks
// its type (101, 102 or 108), two bytes of body length and the body (csize, usize,
// clear and the compressed data come from the input). Every packet must build a screen
// image, keep the old one or end the session, without a fault, leak, overread or large
// allocation.
#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t types[] = {101, 102, 108};
    if (size < 1)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        ScreenTestAccess::Prepare(task, data[0] & 1 ? 4 : 3, (data[0] & 2) != 0, false);
        screen_fuzz::FeedTypedPackets(task, data + 1, size - 1, types);
    }
    CKMCException::ClearException();
    return 0;
}
