// libFuzzer target: arbitrary bytes as everything the host sends over a session's
// multiplexed connection (frames, control messages split anyhow, pauses and resumes).
// The receive loop must end, by the end of the bytes or a protocol error, without a
// fault, leak or overread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/kmc_exception.h"
#include "session/channels/vchannel.h"
#include "transport/kmc_streams.h"

namespace {

// The host's bytes, read in pieces whose sizes come from the input's first byte.
class HostBytes : public IZVRStream {
public:
    HostBytes(const uint8_t* data, size_t size, size_t piece) : m_data(data), m_size(size), m_piece(piece) {}
    int Recv(void* buffer, ULONG length) override
    {
        const size_t n = std::min({static_cast<size_t>(length), m_size - m_at, m_piece});
        if (n == 0)
            return 0;
        std::memcpy(buffer, m_data + m_at, n);
        m_at += n;
        return static_cast<int>(n);
    }
    int Peek(void*, ULONG) override { return 0; }
    int Available() override { return static_cast<int>(m_size - m_at); }
    int Send(const void*, ULONG length) override { return static_cast<int>(length); }
    int Shutdown() override { return 1; }
    int Close() override { return 1; }
    int Abort() override { return 1; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_piece;
    size_t m_at = 0;
};

// Touches every delivered frame, so an overread shows.
void Count(DWORD, void* data, DWORD length, void* total)
{
    if (length)
        *static_cast<size_t*>(total) += static_cast<const uint8_t*>(data)[length - 1] + length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    HostBytes host(data + 1, size - 1, data[0] ? data[0] : 65536);
    size_t total = 0;
    {
        CVChannel channel(&host, 1);
        const DWORD tags[] = {kVChannelTagRCTL, kVChannelTagCRSR, kVChannelTagPRNT, kVChannelTagCLIP, kVChannelTagPROG};
        for (DWORD tag : tags)
            channel.RegisterChannel(tag, Count, &total, 6, 65536);
        channel.RecvLoop();
        channel.GetReportedBps();
    }
    CKMCException::ClearException();
    return 0;
}
