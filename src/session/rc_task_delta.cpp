// CRCTask: screen deltas. Until they are decoded, a delta's header gives only the
// host's link-speed hint, which the link-speed adaptation reads.
#include "session/rc_packet.h"
#include "session/rc_task.h"

namespace {

// The slow-link field of the delta header.
constexpr size_t kSlowLinkOffset = 32;

}  // namespace

int CRCTask::PacketHandlerSCREENDELTA(CChanRecvBuffer* buffer)
{
    if (buffer->size() >= kSlowLinkOffset + 4)
        m_bSlowLink = static_cast<int>(GetU32(buffer->data() + kSlowLinkOffset));
    return 1;
}
