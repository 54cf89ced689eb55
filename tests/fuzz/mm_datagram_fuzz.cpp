// Arbitrary bytes as a datagram received by the matchmaker client, in both roles and
// from the server or elsewhere; an accepted datagram is answered the way the client
// answers it, so the builders run on whatever the checks let through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xtcp/mm_wire.h"

using namespace mmwire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The session id the corpus uses: 16 bytes 0xA0 + 7i; connection id 77.
    BYTE sessionId[kSessionIdSize];
    for (size_t i = 0; i < kSessionIdSize; ++i)
        sessionId[i] = static_cast<BYTE>(0xA0 + i * 7);
    const DWORD connectionId = 77;

    for (int variant = 0; variant < 4; ++variant) {
        Datagram parsed;
        const Check check =
            CheckDatagram(data, size, sessionId, connectionId, variant & 1, (variant & 2) != 0, &parsed);
        if (check.refusal != Refusal::None)
            continue;
        if (parsed.size != size || size < kHeaderSize || parsed.testCount > kMaxTestEntries ||
            parsed.portCount > kMaxOpenPorts)
            std::abort();
        BYTE reply[kSizeRequest];
        BuildBare(reply, data, MMOPEN);
        BuildWithEndpoint(reply, data, MMACKOPEN, parsed.endpoint);
        BuildListenAnswer(reply, data, kRoleMask, parsed.endpoint.port);
        BuildTcpAnswer(reply, data, ANSTCPCONN, true);
        for (size_t i = 0; i < parsed.portCount; ++i)
            OpenPort(parsed.endpoint.port, parsed.portStep, i);
    }
    return 0;
}
