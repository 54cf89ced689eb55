#include "transport/direct_path.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "base/kmc_exception.h"
#include "transport/host_address.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/negotiation_ssl_session.h"
#include "transport/negotiation_wire.h"
#include "transport/ssl_handler.h"
#include "xtcp/mm_client.h"

namespace {

DWORD BoundedWaitMs(DWORD seconds)
{
    return std::min(seconds, kMaxDirectWaitSeconds) * 1000;
}

void CloseDescriptor(SOCKET socket)
{
    if (socket != INVALID_SOCKET)
        ::close(socket);
}

// The local address that reaches `toward`, found with a UDP connect (which sends nothing).
bool LocalAddressToward(DWORD toward, in_addr* local)
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(1);
    remote.sin_addr.s_addr = toward;
    sockaddr_in found{};
    socklen_t length = sizeof found;
    const bool ok = ::connect(probe, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
                    ::getsockname(probe, reinterpret_cast<sockaddr*>(&found), &length) == 0 &&
                    found.sin_family == AF_INET;
    ::close(probe);
    *local = found.sin_addr;
    return ok;
}

}  // namespace

bool ParseMMSid(const CString& text, BYTE (&sid)[16])
{
    if (text.GetLength() != kMMSidHexDigits)
        return false;
    return CSSLHandler::Str2Bin(text.GetString(), sid, sizeof sid) == static_cast<int>(sizeof sid);
}

int CKMContext::ConnectDirectSocket(int report)
{
    // Only TLS with the pin tells who is at the other end of a direct path (a listening
    // client accepts whoever connects): without SSL the relay carries the session.
    if (!m_bSSL)
        return 0;
    CDirectPath path(*this, report);
    return path.Run();
}

CDirectPath::CDirectPath(CKMContext& context, int report) : m_context(context), m_bReport(report) {}

CDirectPath::~CDirectPath()
{
    CloseDescriptor(m_listen);
    if (m_pOffered)
        SSL_SESSION_free(m_pOffered);
}

int CDirectPath::Run()
{
    m_pOffered = m_context.GetSslSession();
    CKMCSocket* control;
    {
        CSectionLock hold(m_context.m_csLock);
        control = m_context.m_pControlSocket = new CKMCSocket(&m_context, 0);
        m_context.m_pDirectSocket = new CKMCSocket(&m_context, m_bReport);
    }
    // A page parameter that names no session ends the attempt before anything is sent.
    if (!ParseMMSid(m_context.m_strMMSid, m_mmSid)) {
        if (m_bReport)
            ConnErrorLog(kBadMMSidText);
        return Finish();
    }
    if (UseMatchmakerServer() != 0)
        return Finish();
    const int lowest = m_context.m_nMMPortMin, highest = m_context.m_nMMPortMax;
    if (lowest && highest && lowest <= highest)
        MM_setLocalPortRange(&m_context.m_mm, lowest & 0xFFFF, highest & 0xFFFF);

    // Only this run deletes the control socket; a drop may Abort it meanwhile.
    if (!control->Create(m_context.GetHost(), m_context.m_nPort, m_context.m_bSSL,
                         m_context.m_strKMCert.GetString(), m_context.m_strCACert.GetString(), m_pOffered) ||
        !m_context.DoRawSsl(control))
        return Finish();

    NatUdpRequest request;
    request.sessionId = m_context.m_strSessionID;
    request.longForm = m_context.m_bRawSSL != 0;
    request.rawSslReply1 = m_context.m_strRawSslReply1;
    request.rawSslReply2 = m_context.m_strRawSslReply2;
    request.connectionId = m_context.m_nMMCid;
    request.localAddress = control->GetLocalIP();
    CNatNegotiation negotiation(*control, *control, *this, m_bReport);
    negotiation.Run(request);
    return Finish();
}

int CDirectPath::Finish()
{
    CKMCSocket* control;
    {
        CSectionLock hold(m_context.m_csLock);
        control = m_context.m_pControlSocket;
    }
    // Every end closes the control link (a success end explicitly, the others by the
    // deletion): here, so that the close alert and its bounded wait run outside the lock.
    if (control)
        control->Close();
    CloseDescriptor(m_listen);
    m_listen = INVALID_SOCKET;
    int result;
    {
        CSectionLock hold(m_context.m_csLock);
        delete m_context.m_pControlSocket;
        m_context.m_pControlSocket = nullptr;
        if (m_context.m_pDirectSocket && !m_context.m_pDirectSocket->IsConnected()) {
            delete m_context.m_pDirectSocket;
            m_context.m_pDirectSocket = nullptr;
        }
        result = m_context.m_pDirectSocket ? 1 : 0;
    }
    if (m_pOffered)
        SSL_SESSION_free(m_pOffered);
    m_pOffered = nullptr;
    return result;
}

int CDirectPath::UseMatchmakerServer()
{
    const int seconds = std::clamp(m_context.m_nMMTimeout, 0, kMaxMatchmakerTimeoutSeconds);
    return MM_useServer(&m_context.m_mm, m_context.GetMMHost(), m_context.m_nMMPort & 0xFFFF,
                        static_cast<unsigned>(seconds) * 1000u);
}

CKMCSocket* CDirectPath::Direct()
{
    CSectionLock hold(m_context.m_csLock);
    return m_context.m_pDirectSocket;
}

CKMCSocket* CDirectPath::RenewDirect()
{
    // Closed first, without the context lock: the close waits for the host (its close
    // alert, an xtcp linger), and the hand-over of the session takes that lock on the
    // browser's thread. It stays the context's meanwhile, so a drop still aborts it; only
    // this run replaces it, and its deletion below finds it closed.
    if (CKMCSocket* used = Direct())
        used->Close();
    CSectionLock hold(m_context.m_csLock);
    delete m_context.m_pDirectSocket;
    m_context.m_pDirectSocket = new CKMCSocket(&m_context, m_bReport);
    return m_context.m_pDirectSocket;
}

bool CDirectPath::Failed()
{
    // Its error text stays with the socket that failed; the negotiation goes on.
    RenewDirect();
    CKMCException::ClearException();
    return false;
}

bool CDirectPath::Adopted(CKMCSocket* direct)
{
    return direct->IsConnected() ? true : Failed();
}

// ---- INegotiationActions ----

void CDirectPath::SetReadTimeout(DWORD milliseconds)
{
    CSectionLock hold(m_context.m_csLock);
    if (m_context.m_pControlSocket)
        m_context.m_pControlSocket->SetSockOpt(SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds),
                                               sizeof milliseconds);
}

bool CDirectPath::IsCancelled()
{
    return m_context.m_bCancel != 0;
}

void CDirectPath::ConnLog(const wchar_t* text)
{
    m_context.ConnLog(text);
}

void CDirectPath::ConnErrorLog(const wchar_t* text)
{
    m_context.ConnErrorLog(text);
}

CString CDirectPath::GetMsg(int id)
{
    return m_context.GetMsg(id);
}

void CDirectPath::SetMatchmakerTimeout(int seconds)
{
    m_context.m_nMMTimeout = seconds;
    UseMatchmakerServer();
}

void CDirectPath::OfferSslSession(const unsigned char* der, size_t length, bool hasSenderTime, long long senderTime)
{
    if (m_pOffered)
        SSL_SESSION_free(m_pOffered);
    m_pOffered = DecodeOfferedSslSession(der, length, hasSenderTime, senderTime, static_cast<long long>(time(nullptr)));
    if (!m_pOffered)
        m_pOffered = m_context.GetSslSession();
}

bool CDirectPath::ConnectOut(const TcpConnCommand& command)
{
    CString line;
    line.Format(L"Connecting directly to %S:%u", DottedAddress(command.address).c_str(),
                static_cast<unsigned>(command.port));
    ConnLog(line);
    const SOCKET fd = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
        return Failed();
    CKMCSocket* direct = Direct();
    if (direct->IsConnected())
        direct = RenewDirect();
    direct->SetSocket(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(command.port);
    address.sin_addr.s_addr = command.address;
    // Non-blocking inside, bounded, decided by SO_ERROR, and ended by a drop.
    if (direct->ConnectRaw(address, BoundedWaitMs(command.timeoutSeconds)) != 0)
        return Failed();
    direct->Create(fd, m_context.m_bSSL, m_context.m_strKMCert.GetString(), m_context.m_strCACert.GetString(),
                   m_pOffered, m_context.GetHost());
    return Adopted(direct);
}

bool CDirectPath::StartListen(const TryListenCommand& command, DWORD* address, WORD* port)
{
    const SOCKET listener = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return false;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    socklen_t length = sizeof bound;
    const int flags = fcntl(listener, F_GETFL);
    // Non-blocking, so that an accept after a connection vanished cannot hang.
    if (!LocalAddressToward(command.probeAddress, &bound.sin_addr) || flags < 0 ||
        fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        CloseDescriptor(listener);
        return false;
    }
    CloseDescriptor(m_listen);
    m_listen = listener;
    m_context.m_wListenPort = bound.sin_port;
    CString line;
    line.Format(L"Listening to direct connection on %S:%u", DottedAddress(bound.sin_addr.s_addr).c_str(),
                static_cast<unsigned>(ntohs(bound.sin_port)));
    ConnLog(line);
    *address = bound.sin_addr.s_addr;
    *port = ntohs(bound.sin_port);
    return true;
}

bool CDirectPath::AcceptListen(const TryListenCommand& command)
{
    CKMCSocket* direct = Direct();
    if (direct->IsConnected())
        direct = RenewDirect();
    // Held by the direct socket, the wait ends on a drop.
    direct->SetSocket(m_listen);
    m_listen = INVALID_SOCKET;
    const SOCKET accepted = direct->AcceptOnce(BoundedWaitMs(command.timeoutSeconds));
    if (accepted == INVALID_SOCKET)
        return Failed();
    // Whoever connected must prove with the pinned certificate that it is the host.
    direct->Create(accepted, m_context.m_bSSL, m_context.m_strKMCert.GetString(), m_context.m_strCACert.GetString(),
                   m_pOffered, m_context.GetHost());
    return Adopted(direct);
}

void CDirectPath::StopListen()
{
    CloseDescriptor(m_listen);
    m_listen = INVALID_SOCKET;
}

bool CDirectPath::Rendezvous(int attempt)
{
    ConnLog(L"Negotiating UDP connection through VuvovEvazo...");
    CKMCSocket* direct = Direct();
    if (direct->IsConnected())
        direct = RenewDirect();
    direct->SetMMAttempt(attempt);
    const DWORD cid = m_context.m_nMMCid + m_nCidOffset;
    // A failed rendezvous (or xtcp connection over it) moves to the next connection id.
    m_nCidOffset = (m_nCidOffset + 1) % 16;
    // The rendezvous owns its UDP socket; the direct socket keeps a duplicate so that
    // a drop ends the rendezvous at once.
    const SOCKET udp = MM_socket();
    if (udp == INVALID_SOCKET)
        return Failed();
    if (!direct->AttachAbortTarget(udp)) {
        CloseDescriptor(udp);
        return Failed();
    }
    int isTcp = 0;
    sockaddr_in peer{}, localPublic{};
    const SOCKET punched = MM_open(&m_context.m_mm, 1, udp, reinterpret_cast<const char*>(m_mmSid), cid, &isTcp,
                                   &peer, &localPublic);
    direct->DetachAbortTarget();
    if (punched == INVALID_SOCKET)
        return Failed();
    const wchar_t* kmcert = m_context.m_strKMCert.GetString();
    const wchar_t* cacert = m_context.m_strCACert.GetString();
    if (isTcp) {
        // A TCP connection the mediator arranged is a direct TCP connection: TLS and the
        // pin, never xtcp over it.
        direct->Create(punched, m_context.m_bSSL, kmcert, cacert, m_pOffered, m_context.GetHost());
        return Adopted(direct);
    }
    if (direct->CreateXTCP(punched, &localPublic, &peer, m_context.m_bSSL, kmcert, cacert, m_pOffered,
                           m_context.GetHost()) != 1)
        return Failed();
    return true;
}

bool CDirectPath::ClaimDirect()
{
    // At takeover level 0 the direct socket becomes the main connection; at the other
    // levels the running session is offered it; a refused one goes on like any failed
    // step, with a fresh direct socket.
    if (m_context.m_nTakeoverLevel == 0)
        return true;
    return m_context.TryTakeover() == 1 || Failed();
}
