// CKMContext: the connection context of one remote-control instance. It holds the
// page's connection parameters, the loaded message catalogue (its CMsgMap base), the
// sockets of a connection attempt, the cached SSL session and the connecting dialog,
// and reports progress through virtual hooks that the controller, which derives from
// it, overrides.
//
// Threads: the GUI thread sets the parameters, loads the catalogue and installs the
// dialog before the first connect; afterwards the session, takeover and drop threads
// use the context, reading the parameters and the catalogue only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/cstring.h"
#include "base/catalogue/msg_map.h"
#include "platform/system/win_types.h"
#include "transport/connect_dlg.h"
#include "transport/crit_sec_lock.h"
#include "xtcp/mm_client.h"

class CKMCSocket;
class CLogger;
struct ssl_session_st;

class CKMContext : public CMsgMap {
public:
    CKMContext();
    virtual ~CKMContext();
    CKMContext(const CKMContext&) = delete;
    CKMContext& operator=(const CKMContext&) = delete;

    // ---- Page parameters ----

    enum class ParamResult { Applied, Refused, Unknown };
    // Applies one named page parameter (name without regard to case) with its
    // conversion. Values that would end up in protocol lines are refused when they hold
    // control characters, and host names unless they are letters, digits, '.' and '-'
    // of at most 255 bytes (after an optional leading "\\"); ports (http.port, bugport,
    // MMPort, MMPortMin, MMPortMax) are refused unless empty, 0 or up to 65535, and
    // MMCid unless a 32-bit number; other counts are held at the int range instead of
    // wrapping. A refused value leaves the member as it was, except that an MMPortMin
    // above MMPortMax unsets both. Values are never logged.
    ParamResult SetParameter(const wchar_t* name, const wchar_t* value);
    // The host of the main connection as UTF-8 ("" when none).
    const char* GetHost() const { return m_szHost.c_str(); }
    const char* GetMMHost() const { return m_szMMHost.c_str(); }

    // ---- Catalogue ----

    // Loads the catalogue for the page's language, platform and brand and rewrites the
    // escapes and "%PRODUCTNAME" in every text. Returns the last replacement's result.
    const wchar_t* LoadMsgs();
    // Message id with "$1".."$argc" replaced, left to right, by the argc following
    // const wchar_t* arguments (null counts as empty). Safe from any thread once loaded.
    CString GetMsg(int id, int argc = 0, ...);
    CString GetMsgV(int id, int argc, va_list arguments);
    // Stores the expected host certificate (hex text) and derives the digest that names
    // the per-host options key. Returns the digest's length (30).
    int SetKMCert(CString text);

    // ---- Connecting dialog stage icons (nothing without a dialog) ----

    void IconsReset();
    void IconsSocketConn();
    void IconsEncrypt();
    void IconsAuth();
    void IconsOK();
    void IconsError(int withTitle);

    // ---- Hooks, overridden by the controller ----

    virtual void SetLocation(const wchar_t* url, const wchar_t* target, const wchar_t* features);
    virtual void ConnLog(const wchar_t* text);
    virtual void ConnErrorLog(const wchar_t* text);
    virtual void ConnSSL(const wchar_t* keyExchangeCipher, int keyExchangeBits, const wchar_t* dataCipher,
                         int dataBits, const wchar_t* subject, const wchar_t* issuer);
    virtual void CancelConnect();
    virtual void StartConnect();

    // ---- Sockets of a connection attempt ----

    // Makes the session's main connection (connect_sequence_context.cpp): the connected
    // socket, which the caller then owns, or null with the first error pending in the
    // calling thread's slot (none after a cancel). Blocks; every step is bounded.
    // Virtual so that tests can hand the session a connection of their own.
    virtual CKMCSocket* ConnectSocket();

    // Cancels a connect or takeover in progress: aborts the control, direct and main
    // sockets (raising m_bCancel). Does nothing unless a connect runs or a takeover
    // thread exists. sync 0 runs the drop on a thread of its own and returns at once;
    // the destructor waits for that thread.
    virtual int DropConnection(int sync);
    // Once the host has accepted the session: starts the "Takeover" thread, which moves
    // the session's connection onto a direct path (takeover.cpp), when the page asks for
    // one (NATUDP and NATUDPTAKEOVER both set) and none runs. Returns the thread's handle
    // (the one already running, if any), or null. Virtual so that tests see the call.
    virtual HANDLE TryP2P();
    // Waits up to timeoutMs for the takeover thread to end; true when none runs (any more).
    // The wait holds its own reference to the thread's state, so the thread's release of
    // its handle cannot pull it away.
    bool WaitForTakeoverThread(DWORD timeoutMs);
    // The takeover thread's body: the direct-path negotiation without reporting, every
    // direct connection offered to the session through TryTakeover.
    void Takeover();
    // Offers the connected direct socket to the host ("NATUDPTAKEOVER") and, on "OK",
    // lets the main socket take it over. 1 when the main socket switched (it owns the
    // direct socket now); otherwise 0, with the direct socket left to the caller.
    int TryTakeover();
    // Called by the main socket first thing in its destruction, and by the hand-over of
    // the connection to a closing thread (on the browser's thread): clears the context's
    // pointer under the context lock, so no drop or takeover reaches the socket any more,
    // refuses the socket's takeovers, drops the remaining connecting work, and waits for
    // the takeover thread and a switch under way on that socket, at most kSwitchEndWaitMs
    // in all. Refused, a switch ends at once (also one waiting for the send lock behind a
    // blocked Send); one still busy after the bound keeps the socket (SwitchHold), and
    // the socket's destruction waits for it.
    void MainSocketDestroyed(CKMCSocket* socket);
    static constexpr DWORD kSwitchEndWaitMs = 1000;
    // The direct path (direct_path.cpp): opens a control link to the relay, runs the
    // NAT-traversal negotiation on it and carries out the host's commands (connect out,
    // listen, the matchmaker rendezvous with xtcp over the punched path). 1 when a
    // connected direct socket is left in m_pDirectSocket, else 0. report: the foreground
    // attempt of the connect sequence (texts and errors logged). Never plain text:
    // without SSL no direct path is tried. Blocks without the context lock; every wait
    // is bounded and ends on a drop.
    int ConnectDirectSocket(int report);
    // The raw-SSL request on a connection just secured (raw_ssl.cpp): 1 when it may be
    // used, 0 when the request failed or the socket is null.
    int DoRawSsl(CKMCSocket* socket);
    // The cached SSL session: takes over one reference (null clears); the old one is freed.
    void SetSslSession(ssl_session_st* session);
    // A new reference to the cached session (the caller frees it), or null.
    ssl_session_st* GetSslSession();

    // For tests: runs on the switching thread once the main socket's Takeover has
    // returned, before TryTakeover takes the context lock again.
    std::atomic<const std::function<void()>*> m_afterMainSocketTakeover{nullptr};

    // ---- Parameters (public: the controller fills them, the sockets read them) ----

    CLogger* m_pLogger = nullptr;  // owned; nothing in this system sets it
    CString m_strProductName;
    std::string m_szHost;  // UTF-8
    DWORD m_nPort = 0;
    CString m_strSessionID;  // secret: never logged
    int m_bSSL = 0;
    int m_bRawSSL = 0;
    CString m_strKMCert;
    CString m_strCACert;
    CString m_strKMCertDigest;
    CString m_strLang;
    CString m_strPlatform;
    CString m_strBrand;
    int m_bBrandZVR = 0;
    int m_nBrandSubType = 0;
    CConnectDlg* m_pConnectDlg = nullptr;  // owned
    CString m_strAppName;
    int m_bInConsole = 0;
    int m_bInQuillfire = 0;
    int m_bSoundAutoStart = 1;
    std::atomic<int> m_bConnecting{0};
    std::atomic<int> m_bCancel{0};
    CString m_strRawSslReply1;
    CString m_strRawSslReply2;
    int m_bNatUdp = 0;
    int m_nTakeoverLevel = 0;
    std::string m_szMMHost;  // UTF-8
    int m_nMMPort = 0;
    int m_nMMTimeout = 0;
    CString m_strMMSid;
    DWORD m_nMMCid = 0;
    int m_nMMPortMin = 0;
    int m_nMMPortMax = 0;
    WORD m_wListenPort = 0;
    // The matchmaker record of the direct-path negotiation; all zero until it runs.
    MM_Context m_mm{};

protected:
    // The context lock. Order: context lock, then a socket's receive lock, then its send
    // lock (or the main socket's takeover lock, then the locks of the socket it is taking
    // over: RefuseTakeovers); the socket never takes the context lock while holding its
    // own locks. The takeover thread holds it only to exchange the socket pointers, never
    // across a wait on the network, the host or a send lock (a socket's close included):
    // the hand-over takes it on the browser's thread (MainSocketDestroyed).
    CComAutoCriticalSection m_csLock;
    // Guarded by m_csLock: every creation, deletion, exchange, Close or Abort through them.
    CKMCSocket* m_pMainSocket = nullptr;     // owned by the session once handed over
    CKMCSocket* m_pControlSocket = nullptr;  // owned
    CKMCSocket* m_pDirectSocket = nullptr;   // owned while unclaimed
    ssl_session_st* m_pSslSession = nullptr; // one reference owned
    // The running "Takeover" thread, or null (m_takeoverLock).
    HANDLE m_hTakeoverThread = nullptr;

private:
    struct TakeoverRun;
    static DWORD TakeoverEntry(LPVOID context);
    // The running thread's state with a reference of the caller's, or null.
    std::shared_ptr<TakeoverRun> CurrentTakeover();
    bool TakeoverThreadExists() { return CurrentTakeover() != nullptr; }

    // The connect sequence's steps work on the socket pointers under m_csLock.
    friend class CContextConnectSteps;
    friend class CDirectPath;

    // The drop; waits up to takeoverWaitMs for the takeover thread before it aborts the
    // main socket.
    void DropConnectionWork(DWORD takeoverWaitMs);
    void SetIcon(DWORD index, int shown, int lit);

    // The last asynchronous drop; joined before the next one and by the destructor.
    std::mutex m_dropThreadLock;  // leaf
    std::thread m_dropThread;

    // The takeover thread's handle and state (leaf).
    std::mutex m_takeoverLock;
    std::shared_ptr<TakeoverRun> m_pTakeoverRun;
    // The main socket on which TryTakeover is switching, outside the context lock; its
    // destruction waits (bounded) until the switch is over (leaf). Set and cleared under
    // the context lock as well, so a drop reads it under that lock alone; the switch holds
    // the socket (SwitchHold) from then until it has cleared the pointer. The direct socket
    // is lent to the switch meanwhile: out of m_pDirectSocket, reached only through the
    // main socket.
    std::mutex m_switchLock;
    std::condition_variable m_switchDone;
    CKMCSocket* m_pSwitching = nullptr;
};
