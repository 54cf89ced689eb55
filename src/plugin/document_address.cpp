/*
 * Splits a wide-character page address into a prefix, a host and a port. GLib's
 * g_uri_split_network does the parsing on a UTF-8 copy of the address. If GLib rejects only the
 * port, WithoutPort strips it and the split is retried, so the host is kept. A port that is
 * missing or outside 1–65535 becomes 443 for an https scheme and 80 for any other.
 */
#include "plugin/document_address.h"

#include <glib.h>

#include "base/utf8_text.h"

namespace {

// ok is false after any parse failure. badPort is set only for GLib's bad-port error, which is the
// one case the caller retries. A port of -1 means GLib found none.
struct Split {
    bool ok = false;
    std::string scheme;
    std::string host;
    int port = -1;
    bool badPort = false;
};

Split SplitNetwork(const std::string& address)
{
    Split split;
    gchar* scheme = nullptr;
    gchar* host = nullptr;
    gint port = -1;
    GError* error = nullptr;
    // GLib allocates scheme and host only on success; the g_free calls below accept null, so both
    // paths free the same way.
    split.ok = g_uri_split_network(address.c_str(), G_URI_FLAGS_NONE, &scheme, &host, &port, &error);
    if (split.ok) {
        split.scheme = scheme ? scheme : "";
        split.host = host ? host : "";
        split.port = port;
    } else if (error && error->domain == G_URI_ERROR && error->code == G_URI_ERROR_BAD_PORT) {
        split.badPort = true;
    }
    if (error)
        g_error_free(error);
    g_free(scheme);
    g_free(host);
    return split;
}

// The address without the port of its authority (the text after the authority's last
// ":" that is not inside IPv6 brackets), so a port that is not a valid number counts as
// absent rather than losing the host.
std::string WithoutPort(const std::string& address)
{
    const size_t authority = address.find("//");
    if (authority == std::string::npos)
        return address;
    const size_t start = authority + 2;
    const size_t end = address.find_first_of("/?#", start);
    const std::string text = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t colon = text.rfind(':');
    const size_t bracket = text.rfind(']');
    const size_t at = text.rfind('@');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket) ||
        (at != std::string::npos && colon < at))
        return address;
    return address.substr(0, start + colon) + (end == std::string::npos ? "" : address.substr(end));
}

}  // namespace

DocumentAddress SplitDocumentAddress(const std::wstring& address)
{
    DocumentAddress result;
    const size_t first = address.find(L'/');
    const size_t second = first == std::wstring::npos ? std::wstring::npos : address.find(L'/', first + 1);
    if (second != std::wstring::npos)
        result.prefix = address.substr(0, second + 1);

    const std::string utf8 = km::EncodeUtf8(address);
    Split split = SplitNetwork(utf8);
    if (!split.ok && split.badPort)
        split = SplitNetwork(WithoutPort(utf8));
    // An address GLib cannot split, or one with an empty host, returns with host and port left at
    // the struct's defaults.
    if (!split.ok || split.host.empty())
        return result;
    result.host = km::DecodeUtf8(split.host);
    // A port of 0, or the -1 GLib reports when there is none, falls to the scheme's default; the
    // scheme is compared without regard to case.
    if (split.port >= 1 && split.port <= 65535)
        result.port = static_cast<uint32_t>(split.port);
    else
        result.port = g_ascii_strcasecmp(split.scheme.c_str(), "https") == 0 ? 443 : 80;
    return result;
}
