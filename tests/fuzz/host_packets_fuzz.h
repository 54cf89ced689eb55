// The common loop of the fuzz targets for the host's notice and list packets: the input
// is a run of packets, each a byte that picks the type from the target's list, two
// bytes of body length and the body. Each becomes a packet with its true length on
// RCTL of one session, until the session ends on a refused packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/kmc_exception.h"
#include "quiet_controller.h"
#include "screen_fuzz_support.h"
#include "session/task/rc_task.h"

template <size_t N>
void FeedHostPackets(const DWORD (&types)[N], const uint8_t* data, size_t size)
{
    QuietController controller;
    controller.GetSessionParameters().m_nCommV = 3;
    {
        CRCTask task(&controller, CString());
        screen_fuzz::FeedPackets(task, data, size, 0, types);
    }
    CKMCException::ClearException();
}
