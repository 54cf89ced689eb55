#include "transport/http_connect_exchange.h"

#include <string.h>

#include <algorithm>
#include <optional>

#include "base/kmc_exception.h"
#include "base/utf8_text.h"
#include "transport/browser_services.h"
#include "transport/http_connect_dll_lock.h"
#include "transport/http_connect_request.h"

namespace {

constexpr int kStatusTunnel = 200;
constexpr int kStatusProxyAuthRequired = 407;
constexpr int kMsgUnsupportedProxyAuth = 310;
constexpr int kBodyChunk = 16 * 1024;

const wchar_t kUnsupportedProxyAuthText[] =
    L"The proxy server requires an unknown or unsupported authentication method.\n\n"
    L"Supported authentication methods are: NTLM (Integrated) and Basic.";

// The calling thread's pending error for a failed send or read (the first one stays).
void RaiseSocketError(const IHttpConnectChannel& channel)
{
    CKMCException::SetException(new CKMCException(CString(L"Error occurred: ") + channel.GetErrorText()));
}

// Requests and tokens carry the proxy credentials: none stays in freed memory.
void Wipe(std::string& secret)
{
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void SendRequest(IHttpConnectChannel& channel, std::string& request)
{
    const bool sent = channel.SendProxy(request);
    Wipe(request);
    if (!sent)
        RaiseSocketError(channel);
}

// Reads byte by byte, so nothing after the reply's empty line is taken from the
// tunnel. A reply cut short by a failure, the proxy's close or a limit has no status.
HttpConnectReplyParser ReadReply(IHttpConnectChannel& channel, HttpConnectReplyKind kind,
                                 const HttpConnectReplyLimits& limits)
{
    HttpConnectReplyParser parser(kind, limits);
    while (parser.GetState() == HttpConnectReplyParser::State::Reading) {
        unsigned char byte = 0;
        if (channel.RecvProxy(&byte, 1) <= 0) {
            RaiseSocketError(channel);
            break;
        }
        parser.Feed(byte);
    }
    return parser;
}

// Reads away at most `length` bytes of a body, stopping at the proxy's close, a
// failure or the exchange's time limit.
void SkipBody(IHttpConnectChannel& channel, uint64_t length)
{
    char buffer[kBodyChunk];
    while (length > 0) {
        const int chunk = static_cast<int>(std::min<uint64_t>(length, kBodyChunk));
        const int received = channel.RecvProxy(buffer, chunk);
        if (received <= 0)
            return;
        length -= static_cast<uint64_t>(received);
    }
}

// The installed token source's token as UTF-8; empty when no source is installed.
std::string AuthToken(CKMContext* context, int retry)
{
    IProxyAuthToken* source = GetProxyAuthToken();
    if (!source)
        return std::string();
    return km::EncodeUtf8(source->GetAuthToken(context, retry).GetString());
}

HttpConnectResult Refuse(IHttpConnectReporter& reporter, int status, int authAttempts)
{
    reporter.ConnLog(HttpConnectRefusalLine(status));
    return {HttpConnectOutcome::Refused, status, authAttempts};
}

void ReportUnsupportedScheme(IHttpConnectReporter& reporter, const std::wstring& challenge)
{
    CString text = reporter.GetMsg(kMsgUnsupportedProxyAuth);
    if (text.IsEmpty())
        text = kUnsupportedProxyAuthText;
    reporter.ConnLog(text);
    reporter.ConnLog(CString(challenge.c_str()));
}

// Authenticated requests on new connections until the proxy gives the tunnel, the
// token runs out or repeats the refused one, or the attempts are used up.
HttpConnectResult Authenticate(IHttpConnectChannel& channel, IHttpConnectReporter& reporter,
                               const HttpConnectTarget& target, const HttpConnectSettings& settings)
{
    int status = kStatusProxyAuthRequired;
    int attempts = 0;
    {
        CriticalSectionHold dllLock(g_DllLock);
        std::string token = AuthToken(settings.context, 0);
        for (;;) {
            std::optional<std::string> request = BuildHttpConnectRequest(target.host, target.port, token);
            if (!request)
                break;  // a token that could break the request is never sent
            if (!channel.ReconnectProxy()) {
                Wipe(*request);
                Wipe(token);
                return {HttpConnectOutcome::Fatal, status, attempts};
            }
            ++attempts;
            channel.BeginExchange();
            SendRequest(channel, *request);
            const HttpConnectReplyParser reply = ReadReply(channel, HttpConnectReplyKind::Authenticated, settings.limits);
            status = reply.Status();
            // A tunnel's bytes belong to the host, whatever length the reply declares.
            if (status != kStatusTunnel && reply.ContentLength() != 0)
                SkipBody(channel, std::min(reply.ContentLength(), settings.maxSkippedBody));
            // A broken attempt must not fail the direct connection that may follow.
            CKMCException::ClearException();
            if (status == kStatusTunnel || token.empty() || attempts >= settings.maxAuthAttempts)
                break;
            std::string retry = AuthToken(settings.context, 1);
            const bool nothingNew = retry.empty() || retry == token;
            Wipe(token);
            token = std::move(retry);
            if (nothingNew)
                break;
        }
        Wipe(token);
    }
    if (status == kStatusTunnel)
        return {HttpConnectOutcome::Tunnel, status, attempts};
    return Refuse(reporter, status, attempts);
}

}  // namespace

CString HttpConnectRefusalLine(int status)
{
    CString line;
    line.Format(L"Connection through proxy failed, trying direct connection. Proxy response code: %d", status);
    return line;
}

HttpConnectResult RunHttpConnectExchange(IHttpConnectChannel& channel, IHttpConnectReporter& reporter,
                                         const HttpConnectTarget& target, const HttpConnectSettings& settings)
{
    std::optional<std::string> request = BuildHttpConnectRequest(target.host, target.port);
    if (!request) {
        channel.SetErrorText(CString(L"Invalid host name or port for the proxy request."), L"CONNECT");
        return {HttpConnectOutcome::Fatal, 0, 0};
    }
    channel.BeginExchange();
    SendRequest(channel, *request);
    const HttpConnectReplyParser reply = ReadReply(channel, HttpConnectReplyKind::First, settings.limits);
    // A broken reply counts as one without status; its error is not the caller's.
    CKMCException::ClearException();

    const int status = reply.Status();
    if (status == kStatusTunnel)
        return {HttpConnectOutcome::Tunnel, status, 0};
    if (status == kStatusProxyAuthRequired) {
        if (reply.BasicOffered())
            return Authenticate(channel, reporter, target, settings);
        if (settings.report)
            ReportUnsupportedScheme(reporter, reply.Challenge());
    }
    return Refuse(reporter, status, 0);
}
