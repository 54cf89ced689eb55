// libFuzzer target: arbitrary bytes as the remote end's side of the NAT-traversal
// negotiation (reply groups, option lists, commands and their payloads). The first byte
// picks how the client's attempts turn out. Any end is fine; a fault, leak, overread or
// a run that does not end is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../transport/negotiation_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    negotiation_test::HostBytes host(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    negotiation_test::ClientBytes client;
    negotiation_test::RecordingActions actions;
    actions.connectResult = choices & 1;
    actions.listenResult = choices & 2;
    actions.acceptResult = choices & 4;
    actions.rendezvousResult = choices & 8;
    actions.claimResult = choices & 16;
    actions.cancelAfterQueries = choices & 32 ? (choices >> 6) * 3 : -1;

    NatUdpRequest request;
    request.sessionId = L"fuzz";
    request.longForm = choices & 64;
    CNatNegotiation negotiation(host, client, actions, choices & 128);
    negotiation.Run(request);
    CKMCException::ClearException();
    return 0;
}
