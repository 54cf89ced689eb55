// kmtool connect: makes a session's main connection the way the session thread does
// (the connect sequence: with --natudp 1 --takeover 0 the direct path first, through a
// control link and the host's commands; then the relay by host and port, directly or
// through the given proxy, SSL with the pinned certificate, the raw-SSL request,
// "SETCID"), printing every connection log line and the SSL details, then "connected"
// (with the connection's address text) or the failure. With --natudp 1 and a takeover
// level above 0 the takeover follows (a direct path negotiated in the background, the
// connection moved over to it); --send then shows the same connection still working.
//
// Page parameters go through the context's own parameter checks. The proxy user and
// password come from KMTOOL_PROXY_USER / KMTOOL_PROXY_PASSWORD only, never from the
// command line, and neither they nor the session id are ever printed.
#include <cstdio>
#include <memory>
#include <string>

#include "base/kmc_exception.h"
#include "base/utf8_text.h"
#include "command.h"
#include "page_options.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

using tool::Utf8;

const std::string kUsage = std::string("connect ") + tool::kPageOptionsUsage + " [--send TEXT]";
// How long the takeover's negotiation may run before --send goes on regardless.
constexpr DWORD kTakeoverWaitMs = 120000;

// Prints what the context reports, as the controller would show it.
class PrintingContext : public CKMContext {
public:
    void ConnLog(const wchar_t* text) override
    {
        std::printf("%s\n", Utf8(text).c_str());
        std::fflush(stdout);
    }
    void ConnErrorLog(const wchar_t* text) override
    {
        std::printf("error: %s\n", Utf8(text).c_str());
        std::fflush(stdout);
    }
    void ConnSSL(const wchar_t* keyCipher, int keyBits, const wchar_t* dataCipher, int dataBits,
                 const wchar_t* subject, const wchar_t* issuer) override
    {
        std::printf("ssl: key exchange %s, %d bits; data %s, %d bits\nssl: subject %s\nssl: issuer %s\n",
                    Utf8(keyCipher).c_str(), keyBits, Utf8(dataCipher).c_str(), dataBits, Utf8(subject).c_str(),
                    Utf8(issuer).c_str());
        std::fflush(stdout);
    }
};

bool HasControlCharacters(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

int RunConnect(std::span<char*> args)
{
    tool::PageOptions options;
    std::string send;
    bool haveSend = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string flag = args[i];
        if (i + 1 >= args.size())
            return KmUsageError(flag + " needs a value\nusage: " + kUsage);
        const std::string value = args[++i];
        if (flag == "--send") {
            send = value;
            haveSend = true;
        } else if (!tool::TakePageOption(flag, value, options)) {
            return KmUsageError("unknown option " + flag + "\nusage: " + kUsage);
        }
    }
    PrintingContext context;
    const std::string fault = tool::ApplyPageOptions(options, context);
    if (!fault.empty())
        return KmUsageError(fault);
    if (haveSend && (send.empty() || HasControlCharacters(send)))
        return KmUsageError("--send TEXT must be one non-empty line without control characters");

    tool::ConnectionEnvironment environment(options, "KMTOOL_PROXY_USER", "KMTOOL_PROXY_PASSWORD");
    context.LoadMsgs();

    CKMCException::ClearException();
    // The session thread's own call; the socket it returns is ours, as it is the session's.
    std::unique_ptr<CKMCSocket> socket(context.ConnectSocket());
    if (!socket) {
        CString reason;
        if (CKMCException* pending = CKMCException::GetException())
            reason = pending->GetMessageW();
        if (reason.IsEmpty())
            reason = context.GetMsg(235);
        CKMCException::ClearException();
        std::fprintf(stderr, "kmtool: connect failed: %s\n", Utf8(reason.GetString()).c_str());
        return 1;
    }
    std::printf("address: %s\nconnected\n", Utf8(socket->GetAddressText().GetString()).c_str());
    // The session would start the takeover once the host accepted it; here it starts at
    // once, and the line below comes once its negotiation has ended.
    if (context.TryP2P()) {
        const bool ended = context.WaitForTakeoverThread(kTakeoverWaitMs);
        std::printf("takeover %s\n", ended ? "attempt ended" : "still running");
    }
    if (haveSend) {
        const std::wstring line = km::DecodeUtf8(send) + L"\n";
        socket->WriteOS(CString(line.c_str()));
        const CString reply = socket->ReadIS();
        if (CKMCException* pending = CKMCException::GetException()) {
            std::fprintf(stderr, "kmtool: no reply: %s\n", Utf8(pending->GetMessageW().GetString()).c_str());
            CKMCException::ClearException();
            return 1;
        }
        std::printf("received: %s\n", Utf8(reply.GetString()).c_str());
    }
    socket->Close();
    return 0;
}

const KmCommand kConnect{"connect", kUsage.c_str(), RunConnect};

}  // namespace
