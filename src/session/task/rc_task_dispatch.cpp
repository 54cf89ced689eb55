// CRCTask: received frames, the packet dispatcher, the link-speed adaptation, and the
// packets handled here (the host's idle time-out and the acknowledgement echo).
#include <algorithm>

#include "platform/time/monotonic_time.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/channels/vchannel.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "transport/kmc_context.h"

namespace {

// Catalogue texts.
constexpr int kMsgIdleTimeout = 104;
constexpr int kMsgInputBlocked = 411;

// The receive buffers of the channels that carry bare packets.
int BufferIndex(DWORD tag)
{
    switch (tag) {
    case kVChannelTagCRSR:
        return 0;
    case kVChannelTagRCTL:
        return 1;
    case kVChannelTagPRNT:
        return 2;
    case kVChannelTagCLIP:
        return 3;
    default:
        return -1;
    }
}

}  // namespace

// Routes each received frame by its channel tag. The four buffered channels go through
// HandleChannels, PROG data goes straight to the progressive handler in one piece, and any other
// tag is dropped.
void CRCTask::ReceivedData(DWORD tag, void* data, DWORD length)
{
    // The session is ending: what is still queued is not decoded.
    if (m_bStopDecoding)
        return;
    const int index = BufferIndex(tag);
    if (index >= 0)
        HandleChannels(&m_aRecvBuf[index], data, length, tag);
    else if (tag == kVChannelTagPROG)
        ChannelHandlerPROGRESSIVE(static_cast<unsigned char*>(data), 0, static_cast<int>(length));
    // Runs after every frame, including frames with dropped tags. AdaptLinkSpeed then decides
    // whether a request goes out at all.
    if (m_nLinkMode == 0 && m_bSessionOk)
        AdaptLinkSpeed();
}

// Appends the frame to the channel's buffer, then takes whole packets off its front while the
// session stays good. A packet split over several frames waits in the buffer until its last part
// arrives.
void CRCTask::HandleChannels(CChanRecvBuffer* buffer, void* data, DWORD length, DWORD tag)
{
    if (!m_bSessionOk)
        return;
    // If the buffer cannot grow, the session ends at once instead of decoding a partial stream.
    if (!buffer->newData(data, length)) {
        TK_LOG("no memory for %u more received bytes (%zu held)\n", length, buffer->size());
        EndSession(L"Out of memory");
        return;
    }
    while (m_bSessionOk) {
        // The end of the session stops the packets of a frame between any two of them.
        if (m_bStopDecoding)
            return;
        const size_t held = buffer->size();
        // Too few bytes for even a header: the bytes stay buffered until the next frame.
        if (held < kPacketHeaderSize)
            return;
        const _tagRCPACKET_HEADER header = ReadPacketHeader(buffer->data());
        // A length below the header size or above kMaxPacketBytes cannot be framed. The loop
        // breaks out to the protocol-error disconnect at its end.
        if (header.length < kPacketHeaderSize || header.length > kMaxPacketBytes) {
            TK_LOG("packet of type %u announces %u bytes\n", header.type, header.length);
            m_bSessionOk = 0;
            break;
        }
        if (header.type == kPacketAUTOCLIPBOARD) {
            // Once per arriving part, and for the whole packet.
            const DWORD done = static_cast<DWORD>(std::min<size_t>(held, header.length));
            Trace(PacketTraceEvent::Kind::Progress, tag, header.type, done, header.length);
            HandleProgress(kVChannelTagCLIP, 1, done, header.length, 0);
        }
        // An incomplete packet waits for more bytes, except a screen delta, which is decoded in
        // part. A zero result from that partial decode is a protocol error.
        if (held < header.length) {
            if (header.type != kPacketSCREENDELTA)
                return;
            Trace(PacketTraceEvent::Kind::Partial, tag, header.type, held, header.length);
            if (PacketHandlerSCREENDELTA(buffer))
                return;
            m_bSessionOk = 0;
            break;
        }
        // header.length bytes are removed afterwards, so the next packet's header is at the front
        // of the buffer.
        DispatchPacket(buffer, tag, header.type, header.length);
        // Also after a failing handler.
        buffer->removePacket(header.length);
    }
    // Reached by a break above or when a handler cleared m_bSessionOk; the returns above skip
    // this.
    Disconnect(L"Protocol error");
}

// The buffer still holds the packet at its front when a handler runs; HandleChannels removes it
// only after this returns.
void CRCTask::DispatchPacket(CChanRecvBuffer* buffer, DWORD tag, DWORD type, DWORD length)
{
    Trace(PacketTraceEvent::Kind::Packet, tag, type, length, length);
    // Handlers whose result decides the session store it; the others leave it.
    int result = 1;
    switch (type) {
    case kPacketSCREENINFO:
        result = PacketHandlerSCREENINFO(buffer);
        break;
    case kPacketSCREENINIT:
        result = PacketHandlerSCREENINIT(buffer);
        break;
    case kPacketCURSORSHAPE:
    case kPacketCURSORSHAPE_CACHE:
        result = PacketHandlerCURSORSHAPE(buffer);
        break;
    case kPacketSCREENDELTA:
        result = PacketHandlerSCREENDELTA(buffer);
        break;
    case kPacketIDLETIMEOUT:
        result = PacketHandlerIDLETIMEOUT(buffer);
        break;
    case kPacketCONSOLEOFF:
        ConsoleExit();
        break;
    case kPacketCONSOLEON:
        ConsoleInit();
        break;
    case kPacketLZFSCREENINIT:
        result = PacketHandlerLZFSCREENINIT(buffer);
        break;
    case kPacketWTSINFO:
        result = PacketHandlerWTSINFO(buffer);
        break;
    case kPacketMOUSEMOVE:
        result = PacketHandlerMOUSEMOVE(buffer);
        break;
    case kPacketMOVES:
        result = PacketHandlerMOVES(buffer);
        break;
    case kPacketMONITORS:
        result = PacketHandlerMONITORS(buffer);
        break;
    case kPacketCURSORSHAPE_USE_CACHE:
        result = PacketHandlerCURSORSHAPE_USE_CACHE(buffer);
        break;
    case kPacketDEPTHAUTO_ON:
        m_bDepthAuto = 1;
        break;
    case kPacketDEPTHAUTO_OFF:
        m_bDepthAuto = 0;
        break;
    case kPacketREDIRECT:
        result = PacketHandlerRedirect(buffer);
        break;
    case kPacketCHAT_OFF:
        m_Options.CHAT = 0;
        // The toolbar is GUI-thread work.
        if (m_pCtrl->GetToolbar()) {
            Toolkit::MessageToolbarRemoveChat removeChat;
            SendToController(removeChat);
        }
        break;
    case kPacketDRAWMODE_OFF:
        m_Options.DRAWMODE = 0;
        break;
    case kPacketINPUT_BLOCKED:
        LockRemoteStatusMessage(Context()->GetMsg(kMsgInputBlocked));
        break;
    case kPacketINPUT_RELEASED:
        ReleaseRemoteStatusMessage();
        break;
    case kPacketMONITORS_EX:
        result = PacketHandlerMONITORS_EX(buffer);
        break;
    case kPacketRCMSGBOX:
        PacketHandlerRCMSGBOX(buffer);
        break;
    case kPacketONTHEFLYITEM:
        PackethandlerONTHEFLYITEM(buffer);
        break;
    case kPacketIDDLEIMMINENT:
        PacketHandlerIDDLEIMMINENT(buffer);
        break;
    case kPacketACK:
        result = PacketHandlerACK(buffer);
        break;
    case kPacketAUTOCLIPBOARD:
        result = PacketHandlerAUTOCLIPBOARD(buffer);
        break;
    case kPacketCONSOLEDATA:
        result = PacketHandlerCONSOLEDATA(buffer);
        break;
    case kPacketWANTAUTOCLIPBOARD:
        result = PacketHandlerWANTAUTOCLIPBOARD(buffer);
        break;
    default:
        // Permission types form a range, and the handler gets the offset into it. For example,
        // kPacketPERMISSION_FIRST + 2 passes 2.
        if (type >= kPacketPERMISSION_FIRST && type <= kPacketPERMISSION_LAST)
            PacketHandlerPERMISSION(static_cast<int>(type - kPacketPERMISSION_FIRST));
        // Any other type is consumed and ignored.
        break;
    }
    // Clearing m_bSessionOk ends HandleChannels' loop, which then disconnects with a protocol
    // error.
    if (!result)
        m_bSessionOk = 0;
}

// m_bSessionOk is cleared before Disconnect, so no further packet of a buffered frame is decoded
// once control returns to HandleChannels.
void CRCTask::EndSession(const wchar_t* text)
{
    m_bSessionOk = 0;
    Disconnect(text);
}

void CRCTask::Trace(PacketTraceEvent::Kind kind, DWORD tag, DWORD type, size_t held, DWORD length)
{
    // Without a trace callback, tracing does nothing.
    if (m_packetTrace)
        m_packetTrace(PacketTraceEvent{kind, tag, type, held, length});
}

// Compares the channel's reported rate, or the default when there is no channel, against two
// thresholds. It wants 0 below kSlowLinkBps while m_bSlowLink is 0, and 1 above kFastLinkBps while
// m_bSlowLink is 1. Between the thresholds, or when m_bSlowLink already matches, it asks nothing.
void CRCTask::AdaptLinkSpeed()
{
    CVChannel* channel = m_pChannel.load();
    const DWORD bps = channel ? channel->GetReportedBps() : kVChannelDefaultBps;
    int wanted = -1;
    if (bps < kSlowLinkBps && m_bSlowLink == 0)
        wanted = 0;
    else if (bps > kFastLinkBps && m_bSlowLink == 1)
        wanted = 1;
    if (wanted < 0)
        return;
    // The host's delta headers show its link; until they do, asking again with every
    // frame would only flood it.
    const ULONGLONG now = MonotonicMilliseconds();
    // Only a repeat of the same value within kLinkRequestRepeatMs is held back. A different value
    // goes out at once and restarts the interval.
    if (wanted == m_nLinkRequested && now - m_ullLinkRequestedAt < kLinkRequestRepeatMs)
        return;
    m_nLinkRequested = wanted;
    m_ullLinkRequestedAt = now;
    SendConnSpeedReq(wanted);
}

// Returns 1, so this packet never ends the session through DispatchPacket.
int CRCTask::PacketHandlerIDLETIMEOUT(CChanRecvBuffer*)
{
    // The session goes on until the host closes the connection.
    WriteConsoleText(Context()->GetMsg(kMsgIdleTimeout));
    return 1;
}

// Tells the renderer a host frame is complete, then echoes the acknowledgement on the RCTL
// channel.
int CRCTask::PacketHandlerACK(CChanRecvBuffer*)
{
    // The frame's updates came before its marker and are in the picture by now.
    if (m_pRenderer)
        m_pRenderer->NoteHostFrame();
    // The echo is a bare header with no payload: the type at offset 0 and the length,
    // kPacketHeaderSize, at offset 4.
    unsigned char ack[kPacketHeaderSize];
    PutU32(ack, kPacketACK);
    PutU32(ack + 4, kPacketHeaderSize);
    ChannelSend(kVChannelTagRCTL, ack, sizeof ack);
    return 1;
}
