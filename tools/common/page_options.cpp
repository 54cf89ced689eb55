/*
 * Turns command-line page options into checked context parameters and sets up what a connection
 * needs around it. TakePageOption sorts each flag either into a PageOptions field or into an
 * ordered list of named page parameters. ApplyPageOptions then validates host, port, flags and
 * certificates and passes each value through CKMContext::SetParameter, stopping at the first
 * rejection with a message. ConnectionEnvironment installs the proxy settings, an optional Basic
 * proxy token built from two environment variables, and the SSL library for its lifetime, and
 * removes them again on destruction.
 */
#include "page_options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <iterator>

#include "base/utf8_text.h"
#include "transport/browser_services.h"
#include "transport/http_connect_request.h"
#include "transport/kmc_context.h"
#include "transport/ssl_handler.h"

namespace tool {

namespace {

// The Basic token of the environment's proxy credentials; the same token on a retry.
class EnvironmentProxyToken : public IProxyAuthToken {
public:
    // The token text is built once by the caller, so every request, retries included, is answered
    // with the same text.
    explicit EnvironmentProxyToken(std::string token) : m_token(std::move(token)) {}
    // Overwrites the credentials in memory before the string's storage is released.
    ~EnvironmentProxyToken() override { std::fill(m_token.begin(), m_token.end(), '\0'); }
    CString GetAuthToken(CKMContext*, int) override { return CString(m_token.c_str()); }

private:
    std::string m_token;
};

bool IsHex(const std::string& text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // An odd count cannot form whole bytes, so "ABC" fails while "0A1B" passes; with no characters
    // the loop does nothing and a size of 0 counts as even.
    return text.size() % 2 == 0;
}

// HEX as given, or @FILE: the file's DER bytes in hex.
bool CertificateHex(const std::string& value, std::string& hex, std::string& error)
{
    // Only a leading '@' selects a file; any other value must already be hex.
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
    // Reads the whole file as raw bytes; istreambuf_iterator skips no whitespace, which binary DER
    // needs.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > 64 * 1024) {
        error = value.substr(1) + " is empty or larger than 64 KiB";
        return false;
    }
    // Each byte becomes two upper-case digits, high nibble first: the byte 0x3A gives "3A".
    static const char digits[] = "0123456789ABCDEF";
    hex.clear();
    for (char byte : bytes) {
        const unsigned char b = static_cast<unsigned char>(byte);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return true;
}

bool IsBinaryFlag(const std::string& value)
{
    return value == "0" || value == "1";
}

// Applies one page parameter through the context's checks.
bool Apply(CKMContext& context, const wchar_t* name, const std::string& value)
{
    const std::wstring wide = km::DecodeUtf8(value);
    // Only an Applied result counts; any other ParamResult is treated as a rejection.
    return context.SetParameter(name, wide.c_str()) == CKMContext::ParamResult::Applied;
}

}  // namespace

std::string Utf8(const wchar_t* text)
{
    return text ? km::EncodeUtf8(text) : std::string();
}

bool TakePageOption(const std::string& flag, const std::string& value, PageOptions& options)
{
    struct PageOption {
        const char* flag;
        const wchar_t* param;
    };
    static const PageOption pageOptions[] = {
        {"--sid", L"SessionID"},      {"--rawssl", L"RAWSSL"},   {"--natudp", L"NATUDP"},
        {"--takeover", L"NATUDPTAKEOVER"}, {"--mm-host", L"MMHost"}, {"--mm-port", L"MMPort"},
        {"--mm-sid", L"MMSid"},       {"--mm-cid", L"MMCid"},    {"--mm-timeout", L"MMTimeo"},
    };
    // These seven flags keep their own fields, so a repeated flag keeps its last value; flags from
    // the table below append an entry each time they appear.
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
    else {
        for (const PageOption& option : pageOptions) {
            if (flag == option.flag) {
                // Order of appearance is kept, and ApplyPageOptions applies the list in that same
                // order.
                options.params.emplace_back(option.param, value);
                return true;
            }
        }
        return false;
    }
    return true;
}

std::string ApplyPageOptions(const PageOptions& options, CKMContext& context, bool hostRequired)
{
    // A host or a port given alone still forces both, even when hostRequired is false.
    if (hostRequired || !options.host.empty() || !options.port.empty()) {
        if (options.host.empty() || options.port.empty())
            return std::string("--host and --port are required\nusage: ") + kPageOptionsUsage;
        char* end = nullptr;
        const long port = std::strtol(options.port.c_str(), &end, 10);
        // The whole text must be a number: "8443" passes, "8443x" stops at 'x', and "0" is below
        // the range.
        if (end == options.port.c_str() || *end != '\0' || port < 1 || port > 65535)
            return "--port must be a number from 1 to 65535";
        if (!Apply(context, L"http.host", options.host))
            return "--host: the value is not accepted";
        if (!Apply(context, L"http.port", options.port))
            return "--port: the value is not accepted";
    }
    // sslok defaults to "1", so leaving the flag out passes; anything other than "0" or "1" fails
    // before the context sees it.
    if (!IsBinaryFlag(options.sslok))
        return "--sslok must be 0 or 1";
    if (!Apply(context, L"sslok", options.sslok))
        return "--sslok: the value is not accepted";
    std::string error;
    std::string hex;
    // The hex buffer is shared by both certificates; CertificateHex overwrites or clears it before
    // filling it.
    if (!options.kmcert.empty()) {
        if (!CertificateHex(options.kmcert, hex, error))
            return "--kmcert: " + error;
        context.SetParameter(L"kmcert", km::DecodeUtf8(hex).c_str());
    }
    if (!options.cacert.empty()) {
        if (!CertificateHex(options.cacert, hex, error))
            return "--cacert: " + error;
        context.SetParameter(L"cacert", km::DecodeUtf8(hex).c_str());
    }
    for (const auto& [name, value] : options.params) {
        // Only these two parameters get the 0/1 check here; the others rely on the context's
        // checks alone.
        if ((std::wcscmp(name, L"RAWSSL") == 0 || std::wcscmp(name, L"NATUDP") == 0) && !IsBinaryFlag(value))
            return "--rawssl and --natudp must be 0 or 1";
        if (!Apply(context, name, value))
            return "a page parameter: the value is not accepted";
    }
    // An empty string means every option was applied.
    return "";
}

struct ConnectionEnvironment::Parts {
    std::unique_ptr<EnvironmentProxyToken> token;
    std::unique_ptr<FixedBrowserProxySettings> settings;
};

ConnectionEnvironment::ConnectionEnvironment(const PageOptions& options, const char* userVariable,
                                             const char* passwordVariable)
    : m_parts(std::make_unique<Parts>())
{
    const char* user = std::getenv(userVariable);
    const char* password = std::getenv(passwordVariable);
    // No token is installed when the user variable is unset or empty; a missing password becomes
    // an empty one.
    if (user && *user)
        m_parts->token = std::make_unique<EnvironmentProxyToken>(MakeBasicProxyToken(user, password ? password : ""));
    m_parts->settings =
        std::make_unique<FixedBrowserProxySettings>(km::DecodeUtf8(options.proxy), km::DecodeUtf8(options.bypass));
    // The globals hold raw pointers into Parts, which keeps the objects alive until the destructor
    // has cleared those pointers.
    SetBrowserProxySettings(m_parts->settings.get());
    SetProxyAuthToken(m_parts->token.get());
    CSSLHandler::SSL_Init();
}

ConnectionEnvironment::~ConnectionEnvironment()
{
    // The globals are cleared in this body, before m_parts and the objects it owns are destroyed
    // after it.
    CSSLHandler::SSL_Cleanup();
    SetProxyAuthToken(nullptr);
    SetBrowserProxySettings(nullptr);
}

}  // namespace tool
