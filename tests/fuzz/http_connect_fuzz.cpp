// libFuzzer target: arbitrary bytes as an HTTP proxy's replies. The bytes go to the
// reply parser of both reply kinds, and, split at each 0xFF byte into the replies of
// successive proxy connections, through the whole CONNECT exchange with a token set.
// Any outcome is fine; a fault, leak, overread or endless loop is not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "transport/http_connect_exchange.h"
#include "transport/browser_services.h"

namespace {

class ScriptedChannel : public IHttpConnectChannel {
public:
    explicit ScriptedChannel(std::vector<std::string_view> replies) : m_replies(std::move(replies)) {}

    void BeginExchange() override {}
    bool SendProxy(std::string_view) override { return true; }
    int RecvProxy(void* buffer, int length) override
    {
        if (m_connection >= m_replies.size())
            return -1;
        std::string_view& reply = m_replies[m_connection];
        const size_t n = std::min(reply.size(), static_cast<size_t>(length));
        std::copy_n(reply.data(), n, static_cast<char*>(buffer));
        reply.remove_prefix(n);
        return static_cast<int>(n);
    }
    bool ReconnectProxy() override { return ++m_connection < m_replies.size(); }
    void SetErrorText(const CString&, const wchar_t*) override {}
    CString GetErrorText() const override { return CString(); }

private:
    std::vector<std::string_view> m_replies;
    size_t m_connection = 0;
};

class FixedToken : public IProxyAuthToken {
public:
    CString GetAuthToken(CKMContext*, int) override { return CString(L"dXNlcjpwYXNzd29yZA=="); }
};

class SilentReporter : public IHttpConnectReporter {
public:
    void ConnLog(const CString&) override {}
    CString GetMsg(int) override { return CString(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const HttpConnectReplyLimits small{64, 512, 8};
    for (HttpConnectReplyKind kind : {HttpConnectReplyKind::First, HttpConnectReplyKind::Authenticated}) {
        HttpConnectReplyParser parser(kind);
        parser.Feed(bytes.data(), bytes.size());
        HttpConnectReplyParser bounded(kind, small);
        bounded.Feed(bytes.data(), bytes.size());
        // A bounded parser never holds more than its header limit.
        if (bounded.Challenge().size() > small.maxHeaderBytes)
            __builtin_trap();
    }

    std::vector<std::string_view> replies;
    for (std::string_view rest = bytes;;) {
        const size_t cut = rest.find('\xFF');
        replies.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    static FixedToken token;
    SetProxyAuthToken(&token);
    ScriptedChannel channel(replies);
    SilentReporter reporter;
    HttpConnectSettings settings;
    settings.report = true;
    const HttpConnectResult result = RunHttpConnectExchange(channel, reporter, {"host.example", 443}, settings);
    if (result.authAttempts > settings.maxAuthAttempts)
        __builtin_trap();
    return 0;
}
