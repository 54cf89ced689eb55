// libFuzzer target: arbitrary bytes as the frames of a session's channels, cut up by
// the input itself: per frame a byte that picks the channel (CRSR, RCTL, PRNT, CLIP,
// PROG or an unknown tag), two bytes of length (up to the frame maximum) and the data.
// The dispatcher must reassemble, dispatch or refuse every packet without a fault,
// leak, overread or large allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/kmc_exception.h"
#include "quiet_controller.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"
#include "toolkit/gtk/message_private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DWORD tags[] = {kVChannelTagCRSR, kVChannelTagRCTL, kVChannelTagPRNT, kVChannelTagCLIP,
                                 kVChannelTagPROG, 0x41414141};
    // No GUI thread takes the host's clipboard texts: their hand-over gives up at once.
    Toolkit::MessagePrivate::setTimeoutForTesting(1);
    QuietController controller;
    controller.GetSessionParameters().m_nCommV = 3;
    {
        CRCTask task(&controller, CString());
        size_t at = 0;
        std::vector<unsigned char> frame;
        while (at + 3 <= size && task.IsSessionOk()) {
            const DWORD tag = tags[data[at] % 6];
            const size_t wanted = (static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8) %
                                  (kVChannelMaxFrameData + 1);
            at += 3;
            const size_t length = std::min(wanted, size - at);
            // A copy of its own, so that a read past the frame shows.
            frame.assign(data + at, data + at + length);
            task.ReceivedData(tag, frame.data(), static_cast<DWORD>(length));
            at += length;
        }
    }
    CKMCException::ClearException();
    return 0;
}
