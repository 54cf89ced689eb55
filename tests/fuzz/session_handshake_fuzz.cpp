// libFuzzer target: arbitrary bytes as the host's answers to the session handshake
// (reply records, messages, options withdrawn, redirects). The first byte picks the
// page's options, quality mode, requested screen and when the user cancels. Any end
// is fine; a fault, leak, overread or a run that does not end is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../session/handshake/handshake_support.h"
#include "../transport/negotiation_test_support.h"
#include "base/kmc_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choices = data[0];
    negotiation_test::HostBytes host(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    negotiation_test::ClientBytes client;
    session_test::RecordingHandshakeActions actions;
    actions.cancelAfterQueries = choices & 0x80 ? (choices >> 4) & 7 : -1;
    _tagRCDORAVIVOPTIONS options;
    options.supportsoptions = choices & 1;
    HandshakeRequest request;
    request.sessionId = L"fuzz";
    request.msgVersion = L"7.2";
    request.qualityMode = (choices >> 1) & 7;
    request.reqWidth = choices & 0x10 ? 800 : 0;
    request.reqBits = choices & 0x20 ? 16 : 0;
    // Small bounds, so that the fuzzer reaches them.
    HandshakeLimits limits;
    limits.maxMessageLines = 20;
    limits.maxReplies = 30;
    CSessionHandshake handshake(host, client, actions, options, limits);
    handshake.Run(request);
    CKMCException::ClearException();
    return 0;
}
