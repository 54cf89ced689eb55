// libFuzzer target: the text console. The first byte picks the protocol version (2 or
// 3) and whether the input is one 204 packet body or a run of packets; in the run, each
// packet is a byte picking its type (107, 204 or 106), two bytes of body length and the
// body. Every stream must be drawn, dropped or cut short without a fault, leak, overread
// or large allocation, and the session must go on.
#include <cstdlib>

#include "screen_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t types[] = {107, 204, 106};
    if (size < 1)
        return 0;
    QuietController controller(true);
    {
        CRCTask task(&controller, CString());
        ScreenTestAccess::Prepare(task, data[0] & 1 ? 3 : 2, false, true);
        screen_fuzz::Feed(task, screen_fuzz::Packet(107, nullptr, 0), 5840);
        if (data[0] & 2) {
            screen_fuzz::FeedPackets(task, data, size, 1, types);
        } else {
            screen_fuzz::Feed(task, screen_fuzz::Packet(204, data + 1, size - 1), 5840);
        }
        if (!task.IsSessionOk())
            std::abort();
    }
    CKMCException::ClearException();
    return 0;
}
