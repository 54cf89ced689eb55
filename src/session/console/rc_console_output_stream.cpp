/*
 * Wraps each console write in one CONSOLEDATA packet, a type and total-length header followed by
 * the bytes, and sends it on the RCTL channel.
 */
#include "session/console/rc_console_output_stream.h"

#include <vector>

#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"

int CRCConsoleOutputStream::Write(unsigned char b)
{
    return Write(&b, 1);
}

int CRCConsoleOutputStream::Write(unsigned char* data, int n)
{
    // Caps n so the whole packet, header included, stays within kMaxPacketBytes.
    if (n < 0 || (n > 0 && !data) || n > static_cast<int>(kMaxPacketBytes - kPacketHeaderSize))
        return -1;
    std::vector<unsigned char> packet(kPacketHeaderSize + static_cast<size_t>(n));
    PutU32(packet.data(), kPacketCONSOLEDATA);
    PutU32(packet.data() + 4, static_cast<DWORD>(packet.size()));
    if (n > 0)
        std::copy(data, data + n, packet.begin() + kPacketHeaderSize);
    m_pTask->ChannelSend(kVChannelTagRCTL, packet.data(), static_cast<DWORD>(packet.size()));
    return static_cast<int>(packet.size());
}
