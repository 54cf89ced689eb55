// CDirectPath: one run of CKMContext::ConnectDirectSocket. It owns the negotiation's
// state (the SSL session offered to the direct connection, the matchmaker's
// connection-id offset, a listening socket between the listen answer and the wait) and
// carries out the negotiation's commands on the context's control and direct sockets:
// connecting out, listening for the host, and the matchmaker rendezvous followed by
// xtcp over the punched path. Sockets are created, replaced and deleted under the
// context lock; every blocking step runs without it, on sockets that a drop can abort
// (a used socket's close too: it is closed before its deletion).
#pragma once

#include "platform/net/win_socket.h"
#include "transport/negotiation.h"

class CKMContext;
class CKMCSocket;
struct ssl_session_st;

// Host time-outs for connecting out and listening are taken up to this bound (the
// remote end can name up to 2^32 seconds).
inline constexpr DWORD kMaxDirectWaitSeconds = 60;
// The matchmaker's time-out is taken up to this bound.
inline constexpr int kMaxMatchmakerTimeoutSeconds = 300;
// The matchmaker session id: exactly this many hex digits.
inline constexpr int kMMSidHexDigits = 32;

// The text of an error that ends the attempt when "MMSid" is no session id.
inline constexpr wchar_t kBadMMSidText[] = L"Invalid matchmaker session id.";

class CDirectPath : public INegotiationActions {
public:
    CDirectPath(CKMContext& context, int report);
    ~CDirectPath() override;
    CDirectPath(const CDirectPath&) = delete;
    CDirectPath& operator=(const CDirectPath&) = delete;

    // The whole attempt; the result of ConnectDirectSocket.
    int Run();

    // ---- INegotiationActions ----
    void SetReadTimeout(DWORD milliseconds) override;
    bool IsCancelled() override;
    void ConnLog(const wchar_t* text) override;
    void ConnErrorLog(const wchar_t* text) override;
    CString GetMsg(int id) override;
    void SetMatchmakerTimeout(int seconds) override;
    void OfferSslSession(const unsigned char* der, size_t length, bool hasSenderTime, long long senderTime) override;
    bool ConnectOut(const TcpConnCommand& command) override;
    bool StartListen(const TryListenCommand& command, DWORD* address, WORD* port) override;
    bool AcceptListen(const TryListenCommand& command) override;
    void StopListen() override;
    bool Rendezvous(int attempt) override;
    bool ClaimDirect() override;

private:
    // The matchmaker's server with the context's time-out; its result.
    int UseMatchmakerServer();
    // The direct socket as it stands (only this run replaces it).
    CKMCSocket* Direct();
    // A fresh direct socket in place of one that an attempt used up.
    CKMCSocket* RenewDirect();
    // After an attempt that did not connect: a fresh direct socket, no error pending.
    bool Failed();
    // The outcome of an adopting Create: connected, else Failed().
    bool Adopted(CKMCSocket* direct);
    // The clean-up that ends every run: the control link closed (a success end closes it
    // as every other end does), an unconnected direct socket deleted; the result.
    int Finish();

    CKMContext& m_context;
    int m_bReport;
    ssl_session_st* m_pOffered = nullptr;  // one reference held
    BYTE m_mmSid[16] = {};
    DWORD m_nCidOffset = 0;
    SOCKET m_listen = INVALID_SOCKET;
};

// Converts the matchmaker session id: exactly kMMSidHexDigits hex digits into 16 bytes.
bool ParseMMSid(const CString& text, BYTE (&sid)[16]);
