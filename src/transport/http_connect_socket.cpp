/*
 * Adapts a CKMCSocket to IHttpProxyLink. One deadline set by BeginExchange bounds every send and
 * receive of the exchange, and the descriptor is created, connected and closed through the socket
 * itself.
 */
#include "transport/http_connect_socket.h"

#include "platform/time/mono_clock.h"

void CKMCSocketProxyLink::BeginExchange()
{
    m_deadline = MonotonicMilliseconds() + m_timeouts.ioMs;
}

DWORD CKMCSocketProxyLink::Remaining() const
{
    const uint64_t now = MonotonicMilliseconds();
    // Example: a 5000 ms limit started at 1000 leaves 1500 at 4500, and 0 from 6000 on.
    return now >= m_deadline ? 0 : static_cast<DWORD>(m_deadline - now);
}

bool CKMCSocketProxyLink::SendProxy(std::string_view bytes)
{
    // A limit of 0 makes the socket's wait time out at once (and record it).
    return m_socket.SendRaw(bytes.data(), static_cast<DWORD>(bytes.size()), Remaining()) ==
           static_cast<int>(bytes.size());
}

int CKMCSocketProxyLink::RecvProxy(void* buffer, int length)
{
    // A non-positive length is refused before it could be cast to a huge DWORD.
    if (length <= 0)
        return -1;
    return m_socket.RecvRaw(buffer, static_cast<DWORD>(length), Remaining());
}

bool CKMCSocketProxyLink::NewDescriptor()
{
    CloseDescriptor();
    const SOCKET descriptor = win_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (descriptor == INVALID_SOCKET) {
        m_socket.CheckWSA(-1, L"socket");
        return false;
    }
    m_socket.SetSocket(descriptor);
    return true;
}

bool CKMCSocketProxyLink::Connect(const sockaddr_in& address)
{
    // The address is kept so that ReconnectProxy can dial the same proxy again.
    m_address = address;
    if (m_socket.ConnectRaw(address, m_timeouts.connectMs) != 0) {
        CloseDescriptor();
        return false;
    }
    return true;
}

void CKMCSocketProxyLink::CloseDescriptor()
{
    if (m_socket.GetSocket() != INVALID_SOCKET)
        m_socket.Close();
}
