// What the proxy exchange needs of the socket that carries it and of the connection
// context that reports it. The socket implements the channel over its descriptor;
// tests implement it over a loopback connection or a script.
#pragma once

#include <netinet/in.h>

#include <string_view>

#include "base/cstring.h"

class IHttpConnectChannel {
public:
    virtual ~IHttpConnectChannel() = default;

    // Starts the time limit that one request and its whole reply share, so a proxy
    // that answers slowly byte by byte cannot stretch the wait.
    virtual void BeginExchange() = 0;
    // Sends every byte before the limit; false on failure or time-out (recorded).
    virtual bool SendProxy(std::string_view bytes) = 0;
    // Up to length bytes before the limit: the count, 0 when the proxy closed the
    // connection, below 0 on failure or time-out (recorded).
    virtual int RecvProxy(void* buffer, int length) = 0;
    // Ends the connection to the proxy and opens a new one to the same address (the
    // connect has its own time limit). false is fatal: the descriptor is closed and
    // the failure recorded.
    virtual bool ReconnectProxy() = 0;
    // Records a failure found by the exchange itself (the first recorded text stays).
    virtual void SetErrorText(const CString& text, const wchar_t* place) = 0;
    // The first recorded failure text, empty when none.
    virtual CString GetErrorText() const = 0;
};

// The descriptor under the channel, as the proxy road and the direct fall-back use it:
// the socket's own descriptor, or a bare one. Failures are recorded like the
// channel's (the first text stays).
class IHttpProxyLink : public IHttpConnectChannel {
public:
    // Closes any held descriptor and makes a new, unconnected one; false: recorded
    // (place "socket") and none held.
    virtual bool NewDescriptor() = 0;
    // Connects the held descriptor within the connect time-out and remembers the
    // address for ReconnectProxy; false: recorded (place "connect").
    virtual bool Connect(const sockaddr_in& address) = 0;
    // Closes the held descriptor; none is held afterwards.
    virtual void CloseDescriptor() = 0;
    // Records the pending Winsock error for a result of -1 (place names the call).
    virtual int CheckWSA(int result, const wchar_t* place) = 0;
};

class IHttpConnectReporter {
public:
    virtual ~IHttpConnectReporter() = default;
    // One line of the connection log.
    virtual void ConnLog(const CString& line) = 0;
    // A catalogue text; empty when the catalogue has none.
    virtual CString GetMsg(int id) = 0;
};
