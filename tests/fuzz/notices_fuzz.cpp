// libFuzzer target: the host's notices (message boxes, on-the-fly items, idle warnings,
// redirects, pointer moves, permissions) in any order and shape: strings are read only
// inside their packet, refused records are freed, nothing faults or leaks.
#include "host_packets_fuzz.h"
#include "session/task/rc_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DWORD types[] = {kPacketRCMSGBOX, kPacketONTHEFLYITEM, kPacketIDDLEIMMINENT, kPacketREDIRECT,
                                  kPacketMOUSEMOVE, kPacketPERMISSION_FIRST, kPacketPERMISSION_LAST};
    FeedHostPackets(types, data, size);
    return 0;
}
