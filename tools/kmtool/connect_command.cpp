// kmtool connect: makes a session's main connection the way the session thread does
// (the connect sequence: relay by host and port, directly or through the given proxy,
// SSL with the pinned certificate, the raw-SSL request, "SETCID"), printing every
// connection log line and the SSL details, then "connected" or the failure.
//
// Page parameters go through the context's own parameter checks. The proxy user and
// password come from KMTOOL_PROXY_USER / KMTOOL_PROXY_PASSWORD only, never from the
// command line, and neither they nor the session id are ever printed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "base/utf8_text.h"
#include "command.h"
#include "transport/browser_services.h"
#include "transport/http_connect_request.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"
#include "transport/ssl_handler.h"

namespace {

constexpr char kUsage[] =
    "connect --host H --port P [--sslok 0|1] [--kmcert HEX|@FILE.der] [--cacert HEX|@FILE.der] "
    "[--proxy LIST] [--bypass LIST] [--send TEXT] [--sid ID] [--rawssl 0|1] [--natudp 0|1] "
    "[--takeover LEVEL] [--mm-host H] [--mm-port P] [--mm-sid ID] [--mm-cid N]";

std::string Utf8(const wchar_t* text)
{
    return text ? km::EncodeUtf8(text) : std::string();
}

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

// The Basic token of the environment's proxy credentials; the same token on a retry.
class EnvironmentProxyToken : public IProxyAuthToken {
public:
    explicit EnvironmentProxyToken(std::string token) : m_token(std::move(token)) {}
    ~EnvironmentProxyToken() override { std::fill(m_token.begin(), m_token.end(), '\0'); }
    CString GetAuthToken(CKMContext*, int) override { return CString(m_token.c_str()); }

private:
    std::string m_token;
};

// Installs an object for the command's run and removes it again.
struct ProxyInstall {
    ProxyInstall(IBrowserProxySettings* settings, IProxyAuthToken* token)
    {
        SetBrowserProxySettings(settings);
        SetProxyAuthToken(token);
    }
    ~ProxyInstall()
    {
        SetProxyAuthToken(nullptr);
        SetBrowserProxySettings(nullptr);
    }
};

struct SslLibrary {
    SslLibrary() { CSSLHandler::SSL_Init(); }
    ~SslLibrary() { CSSLHandler::SSL_Cleanup(); }
};

bool IsHex(const std::string& text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return text.size() % 2 == 0;
}

// HEX as given, or @FILE: the file's DER bytes in hex.
bool CertificateHex(const std::string& value, std::string& hex, std::string& error)
{
    if (value.empty() || value[0] != '@') {
        if (!IsHex(value)) {
            error = "a certificate must be hex digits (an even number) or @FILE.der";
            return false;
        }
        hex = value;
        return true;
    }
    std::ifstream file(value.substr(1), std::ios::binary);
    if (!file) {
        error = "cannot read " + value.substr(1);
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > 64 * 1024) {
        error = value.substr(1) + " is empty or larger than 64 KiB";
        return false;
    }
    static const char digits[] = "0123456789ABCDEF";
    hex.clear();
    for (char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return true;
}

bool HasControlCharacters(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

struct Options {
    std::string host, port;
    std::string sslok = "1";
    std::string kmcert, cacert;
    std::string proxy, bypass;
    std::string send;
    bool haveSend = false;
    std::vector<std::pair<const wchar_t*, std::string>> params;  // further page parameters
};

int ParseOptions(std::span<char*> args, Options& options)
{
    struct PageOption {
        const char* flag;
        const wchar_t* param;
    };
    static const PageOption pageOptions[] = {
        {"--sid", L"SessionID"},      {"--rawssl", L"RAWSSL"},   {"--natudp", L"NATUDP"},
        {"--takeover", L"NATUDPTAKEOVER"}, {"--mm-host", L"MMHost"}, {"--mm-port", L"MMPort"},
        {"--mm-sid", L"MMSid"},       {"--mm-cid", L"MMCid"},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string flag = args[i];
        if (i + 1 >= args.size())
            return KmUsageError(flag + " needs a value\nusage: " + kUsage);
        const std::string value = args[++i];
        if (flag == "--host")
            options.host = value;
        else if (flag == "--port")
            options.port = value;
        else if (flag == "--sslok")
            options.sslok = value;
        else if (flag == "--kmcert")
            options.kmcert = value;
        else if (flag == "--cacert")
            options.cacert = value;
        else if (flag == "--proxy")
            options.proxy = value;
        else if (flag == "--bypass")
            options.bypass = value;
        else if (flag == "--send") {
            options.send = value;
            options.haveSend = true;
        } else {
            const PageOption* found = nullptr;
            for (const PageOption& option : pageOptions) {
                if (flag == option.flag)
                    found = &option;
            }
            if (!found)
                return KmUsageError("unknown option " + flag + "\nusage: " + kUsage);
            options.params.emplace_back(found->param, value);
        }
    }
    if (options.host.empty() || options.port.empty())
        return KmUsageError(std::string("--host and --port are required\nusage: ") + kUsage);
    return 0;
}

// Applies one page parameter through the context's checks; false with a usage message.
bool Apply(CKMContext& context, const wchar_t* name, const std::string& value, const char* flag)
{
    const std::wstring wide = km::DecodeUtf8(value);
    if (context.SetParameter(name, wide.c_str()) == CKMContext::ParamResult::Applied)
        return true;
    KmUsageError(std::string(flag) + ": the value is not accepted");
    return false;
}

bool IsBinaryFlag(const std::string& value)
{
    return value == "0" || value == "1";
}

int RunConnect(std::span<char*> args)
{
    Options options;
    if (const int fault = ParseOptions(args, options))
        return fault;

    PrintingContext context;
    char* end = nullptr;
    const long port = std::strtol(options.port.c_str(), &end, 10);
    if (end == options.port.c_str() || *end != '\0' || port < 1 || port > 65535)
        return KmUsageError("--port must be a number from 1 to 65535");
    if (!IsBinaryFlag(options.sslok))
        return KmUsageError("--sslok must be 0 or 1");
    if (!Apply(context, L"http.host", options.host, "--host") || !Apply(context, L"http.port", options.port, "--port") ||
        !Apply(context, L"sslok", options.sslok, "--sslok"))
        return 2;
    std::string error;
    std::string hex;
    if (!options.kmcert.empty()) {
        if (!CertificateHex(options.kmcert, hex, error))
            return KmUsageError("--kmcert: " + error);
        context.SetParameter(L"kmcert", km::DecodeUtf8(hex).c_str());
    }
    if (!options.cacert.empty()) {
        if (!CertificateHex(options.cacert, hex, error))
            return KmUsageError("--cacert: " + error);
        context.SetParameter(L"cacert", km::DecodeUtf8(hex).c_str());
    }
    for (const auto& [name, value] : options.params) {
        if ((std::wcscmp(name, L"RAWSSL") == 0 || std::wcscmp(name, L"NATUDP") == 0) && !IsBinaryFlag(value))
            return KmUsageError("--rawssl and --natudp must be 0 or 1");
        if (!Apply(context, name, value, "a page parameter"))
            return 2;
    }
    if (options.haveSend && (options.send.empty() || HasControlCharacters(options.send)))
        return KmUsageError("--send TEXT must be one non-empty line without control characters");
    if (context.m_bNatUdp && context.m_nTakeoverLevel == 0)
        std::fprintf(stderr, "kmtool: the direct path is not part of this build; the relay is used\n");

    const char* user = std::getenv("KMTOOL_PROXY_USER");
    const char* password = std::getenv("KMTOOL_PROXY_PASSWORD");
    std::unique_ptr<EnvironmentProxyToken> token;
    if (user && *user)
        token = std::make_unique<EnvironmentProxyToken>(MakeBasicProxyToken(user, password ? password : ""));
    FixedBrowserProxySettings proxySettings(km::DecodeUtf8(options.proxy), km::DecodeUtf8(options.bypass));
    ProxyInstall install(&proxySettings, token.get());
    SslLibrary sslLibrary;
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
    std::printf("connected\n");
    if (options.haveSend) {
        const std::wstring line = km::DecodeUtf8(options.send) + L"\n";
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

const KmCommand kConnect{"connect", kUsage, RunConnect};

}  // namespace
