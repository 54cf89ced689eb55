// libFuzzer target: cursor shapes. Each packet is a byte that picks its type (103, 114
// or 115), two bytes of body length and the body (sizes, hot spot, csize, usize, slot
// and the zlib image come from the input), fed to a task with a display (so the shapes
// also reach the remote-cursor overlay). Every packet must make a shape, select one,
// be skipped or end the session, without a fault, leak, overread or an allocation
// beyond one 256 x 256 shape.
#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t types[] = {103, 114, 115};
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        ScreenTestAccess::Prepare(task, 3, false, true);
        screen_fuzz::FeedPackets(task, data, size, 0, types);
    }
    CKMCException::ClearException();
    return 0;
}
