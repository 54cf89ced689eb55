// The common loop of the fuzz targets for the host's notice and list packets: the input
// is a run of packets, each a byte that picks the type from the target's list, two
// bytes of body length and the body. Each becomes a packet with its true length on
// RCTL of one session, until the session ends on a refused packet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/kmc_exception.h"
#include "quiet_controller.h"
#include "session/rc_task.h"
#include "session/vchannel.h"
#include "session/wire_bytes.h"

template <size_t N>
void FeedHostPackets(const DWORD (&types)[N], const uint8_t* data, size_t size)
{
    QuietController controller;
    controller.GetSessionParameters().m_nCommV = 3;
    {
        CRCTask task(&controller, CString());
        size_t at = 0;
        std::string packet;
        while (at + 3 <= size && task.IsSessionOk()) {
            const DWORD type = types[data[at] % N];
            const size_t wanted = static_cast<size_t>(data[at + 1]) | static_cast<size_t>(data[at + 2]) << 8;
            at += 3;
            const size_t length = std::min(wanted, size - at);
            packet.assign(8, '\0');
            PutU32(reinterpret_cast<unsigned char*>(packet.data()), type);
            PutU32(reinterpret_cast<unsigned char*>(packet.data()) + 4, static_cast<DWORD>(8 + length));
            packet.append(reinterpret_cast<const char*>(data + at), length);
            // The packet may span frames: the channel's largest frame at most.
            for (size_t sent = 0; sent < packet.size(); sent += kVChannelMaxFrameData) {
                const size_t piece = std::min<size_t>(kVChannelMaxFrameData, packet.size() - sent);
                task.ReceivedData(kVChannelTagRCTL, packet.data() + sent, static_cast<DWORD>(piece));
            }
            at += length;
        }
    }
    CKMCException::ClearException();
}
