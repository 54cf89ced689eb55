// libFuzzer target: the host's monitor lists (113, 125, against one saved copy) and
// terminal-session lists (110) in any order and shape: counts and name lengths are
// checked before anything is read or allocated.
#include "host_packets_fuzz.h"
#include "session/task/rc_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const DWORD types[] = {kPacketMONITORS, kPacketMONITORS_EX, kPacketWTSINFO};
    FeedHostPackets(types, data, size);
    return 0;
}
