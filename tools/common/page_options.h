// The page parameters of a connection given on a tool's command line, the way kmtool
// connect and the stand-in controller take them, and what a connection needs around
// it: the browser's proxy settings from the command line, the proxy credentials from
// the environment (never from the command line), and the SSL library.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CKMContext;

namespace tool {

inline constexpr char kPageOptionsUsage[] =
    "--host H --port P [--sslok 0|1] [--kmcert HEX|@FILE.der] [--cacert HEX|@FILE.der] [--proxy LIST] "
    "[--bypass LIST] [--sid ID] [--rawssl 0|1] [--natudp 0|1] [--takeover LEVEL] [--mm-host H] [--mm-port P] "
    "[--mm-sid ID] [--mm-cid N] [--mm-timeout S]";

struct PageOptions {
    std::string host, port;
    std::string sslok = "1";
    std::string kmcert, cacert;
    std::string proxy, bypass;
    // Further page parameters by name, in the order given.
    std::vector<std::pair<const wchar_t*, std::string>> params;
};

// Stores the value when the flag is a page option; false for other flags.
bool TakePageOption(const std::string& flag, const std::string& value, PageOptions& options);
// Checks the options and applies them through the context's own parameter checks.
// "" when applied, else what is wrong. Without hostRequired, a host and port may be
// left out together (the connection then has no host).
std::string ApplyPageOptions(const PageOptions& options, CKMContext& context, bool hostRequired = true);
// UTF-8 of a wide text (null gives "").
std::string Utf8(const wchar_t* text);

// The proxy settings, the proxy credentials from the two environment variables and the
// SSL library, installed for the object's life.
class ConnectionEnvironment {
public:
    ConnectionEnvironment(const PageOptions& options, const char* userVariable, const char* passwordVariable);
    ~ConnectionEnvironment();
    ConnectionEnvironment(const ConnectionEnvironment&) = delete;
    ConnectionEnvironment& operator=(const ConnectionEnvironment&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace tool
