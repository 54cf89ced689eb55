// CRCTask: the progressive channel. Its frames carry session packets like RCTL's, but a
// screen delta (104) is applied while it arrives: its payload is decompressed as it
// comes and every whole operation written at once, each finished row shown at once.
// Any other packet goes to the dispatcher through the channel's own receive buffer.
#include <algorithm>
#include <cstring>

#include "platform/system/debug_output.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/channels/vchannel.h"
#include "toolkit/log.h"

namespace {

constexpr int kProgBuffer = 4;

}  // namespace

void CRCTask::ChannelHandlerPROGRESSIVE(unsigned char* data, int offset, int length)
{
    if (!m_bSessionOk || !data || offset < 0 || length <= 0)
        return;
    ProgressiveChannelState& prog = m_prog;
    const unsigned char* at = data + offset;
    size_t left = static_cast<size_t>(length);
    while (m_bSessionOk && !m_bStopDecoding && left > 0) {
        switch (prog.state) {
        case ProgressiveChannelState::kStart:
            prog.headerCount = 0;
            [[fallthrough]];
        case ProgressiveChannelState::kType: {
            const size_t n = std::min(left, kPacketHeaderSize - prog.headerCount);
            std::memcpy(prog.header.data() + prog.headerCount, at, n);
            prog.headerCount += n;
            at += n;
            left -= n;
            prog.state = ProgressiveChannelState::kType;
            if (prog.headerCount == kPacketHeaderSize && !progParseType())
                return;  // the dispatcher ended the session
            break;
        }
        case ProgressiveChannelState::kDeltaHeader: {
            const size_t n = std::min(left, ProgressiveChannelState::kHeaderBytes - prog.headerCount);
            std::memcpy(prog.header.data() + prog.headerCount, at, n);
            prog.headerCount += n;
            at += n;
            left -= n;
            if (prog.headerCount == ProgressiveChannelState::kHeaderBytes && !progParseRawHeader()) {
                OutputDebugStringA("Major problem in Reading Header\n");
                EndSession(L"Protocol error");
                return;
            }
            break;
        }
        case ProgressiveChannelState::kPayload: {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, prog.payload - prog.read));
            if (!progPushPayload(at, n)) {
                OutputDebugStringA("Major problem in Reading Data\n");
                EndSession(L"Protocol error");
                return;
            }
            at += n;
            left -= n;
            break;
        }
        case ProgressiveChannelState::kPacket: {
            CChanRecvBuffer& buffer = m_aRecvBuf[kProgBuffer];
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, prog.packetLength - buffer.size()));
            HandleChannels(&buffer, const_cast<unsigned char*>(at), static_cast<DWORD>(n), kVChannelTagRCTL);
            if (!m_bSessionOk)
                return;  // the dispatcher ended the session
            at += n;
            left -= n;
            if (buffer.size() == 0)
                prog.state = ProgressiveChannelState::kStart;
            break;
        }
        default:
            prog.state = ProgressiveChannelState::kStart;
            break;
        }
    }
}

bool CRCTask::progParseType()
{
    ProgressiveChannelState& prog = m_prog;
    const _tagRCPACKET_HEADER header = ReadPacketHeader(prog.header.data());
    if (header.type == kPacketSCREENDELTA && header.length >= ProgressiveChannelState::kHeaderBytes) {
        prog.state = ProgressiveChannelState::kDeltaHeader;
        return true;
    }
    // The dispatcher checks the length as on any channel (below 8 or above the packet
    // cap ends the session) and handles a packet of 8 bytes at once.
    CChanRecvBuffer& buffer = m_aRecvBuf[kProgBuffer];
    buffer.clear();
    prog.packetLength = header.length;
    prog.state = ProgressiveChannelState::kPacket;
    HandleChannels(&buffer, prog.header.data(), kPacketHeaderSize, kVChannelTagRCTL);
    if (!m_bSessionOk)
        return false;
    if (buffer.size() == 0)
        prog.state = ProgressiveChannelState::kStart;
    return true;
}

bool CRCTask::progParseRawHeader()
{
    ProgressiveChannelState& prog = m_prog;
    const unsigned char* p = prog.header.data();
    const uint64_t total = GetU32(p + 4);
    prog.csize = GetU32(p + 8);
    const int64_t x = static_cast<int32_t>(GetU32(p + 16));
    const int64_t y = static_cast<int32_t>(GetU32(p + 20));
    const int64_t width = static_cast<int32_t>(GetU32(p + 24));
    const int64_t height = static_cast<int32_t>(GetU32(p + 28));
    const int compression = static_cast<int>(GetU32(p + 36));
    m_bSlowLink = GetU32(p + 32) != 0;
    // Like a delta on RCTL: the payload lies inside the packet, and the bytes behind it
    // up to the packet's end are read and dropped.
    if (total > kMaxPacketBytes || prog.csize + ProgressiveChannelState::kHeaderBytes > total) {
        TK_LOG("progressive delta of %llu bytes announces a payload of %llu\n", static_cast<unsigned long long>(total),
               static_cast<unsigned long long>(prog.csize));
        return false;
    }
    prog.payload = total - ProgressiveChannelState::kHeaderBytes;
    prog.read = 0;
    prog.state = prog.payload ? ProgressiveChannelState::kPayload : ProgressiveChannelState::kStart;
    if (!prog.uncompressor.Init(compression)) {
        TK_LOG("progressive delta with compression %d\n", compression);
        return false;
    }
    DeltaTarget target;
    if (!m_screen.bits || !IsV5()) {
        // Read and dropped, as a delta on RCTL.
        prog.undelta.Init(target, 0, 0, 0, 0);
        return true;
    }
    if (!ScreenDeltaTarget(x, y, width, height, &target))
        return false;
    prog.undelta.Init(target, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                      static_cast<int>(y + height));
    return true;
}

bool CRCTask::progPushPayload(const unsigned char* data, size_t length)
{
    ProgressiveChannelState& prog = m_prog;
    const uint64_t compressed = std::min<uint64_t>(length, prog.csize > prog.read ? prog.csize - prog.read : 0);
    prog.read += length;
    if (prog.read >= prog.payload)
        prog.state = ProgressiveChannelState::kStart;
    // Once the delta has all its rows (or lost its image), the rest is dropped unread.
    if (compressed == 0 || prog.undelta.Finished())
        return true;
    if (!prog.uncompressor.PushData(data, 0, static_cast<size_t>(compressed))) {
        TK_LOG("no memory for %llu compressed bytes\n", static_cast<unsigned long long>(compressed));
        return false;
    }
    for (;;) {
        const int readable = prog.uncompressor.Readable();
        if (readable < 0) {
            TK_LOG("progressive delta payload does not decode\n");
            return false;
        }
        if (readable == 0)
            return true;
        const size_t n = prog.uncompressor.GetData(prog.chunk.data(), 0, prog.chunk.size());
        if (prog.undelta.Undelta(prog.chunk.data(), 0, n, m_pRenderer.get()) < 0) {
            TK_LOG("malformed progressive delta stream\n");
            return false;
        }
        if (prog.undelta.Finished())
            return true;  // what is left in the decompressor goes with the next delta's start
    }
}
