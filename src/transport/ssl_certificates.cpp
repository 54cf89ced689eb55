// The host certificate checks of CSSLHandler: the expected certificates from the page,
// the pin compared byte for byte, and, when no pin is given, the verification against
// the system's trusted certificates and the host name.
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "transport/host_address.h"
#include "transport/ssl_handler.h"

namespace {

constexpr wchar_t kInvalidCertificate[] = L"Invalid certificate received from the server";

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Converts a hex text into a new array; a text shorter than two characters is no
// certificate. false when the text is not hex.
bool ConvertCertificate(const wchar_t* text, std::unique_ptr<unsigned char[]>& bytes, DWORD& length)
{
    bytes.reset();
    length = 0;
    const size_t size = text ? std::wcslen(text) / 2 : 0;
    if (size == 0)
        return true;
    if (size > 0x7FFFFFFF)
        return false;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    const int written = CSSLHandler::Str2Bin(text, buffer.get(), static_cast<DWORD>(size));
    if (written < 0)
        return false;
    bytes = std::move(buffer);
    length = static_cast<DWORD>(written);
    return true;
}

}  // namespace

int CSSLHandler::Str2Bin(const wchar_t* hex, unsigned char* buffer, DWORD size)
{
    if (buffer && size > 0)
        std::memset(buffer, 0, size);
    if (!hex)
        return 0;
    DWORD written = 0;
    int high = -1;
    for (const wchar_t* p = hex; *p; ++p) {
        const int value = HexValue(*p);
        if (value < 0)
            return -1;
        if (high < 0) {
            high = value;
            continue;
        }
        if (buffer && written < size)
            buffer[written++] = static_cast<unsigned char>((high << 4) | value);
        high = -1;
    }
    if (high >= 0)
        return -1;  // a last digit without its pair
    return static_cast<int>(written);
}

int CSSLHandler::CompareCertificates(const unsigned char* a, DWORD aLength, const unsigned char* b, DWORD bLength)
{
    if (aLength != bLength)
        return 0;
    if (aLength == 0)
        return 1;
    return a && b && std::memcmp(a, b, aLength) == 0 ? 1 : 0;
}

int CSSLHandler::InitCertificates(const wchar_t* kmcert, const wchar_t* cacert, ISSLTransport* socket)
{
    Lock lock(m_lock);
    const bool kmOk = ConvertCertificate(kmcert, m_pbKMCert, m_cbKMCert);
    const bool caOk = ConvertCertificate(cacert, m_pbCACert, m_cbCACert);
    if (kmOk && caOk)
        return 1;
    m_pbKMCert.reset();
    m_cbKMCert = 0;
    m_pbCACert.reset();
    m_cbCACert = 0;
    if (socket)
        socket->SetErrorText(CString(kInvalidCertificate), L"InitCertificates");
    return 0;
}

const unsigned char* CSSLHandler::GetKMCert(int* length) const
{
    if (length)
        *length = static_cast<int>(m_cbKMCert);
    return m_pbKMCert.get();
}

const unsigned char* CSSLHandler::GetCACert(int* length) const
{
    if (length)
        *length = static_cast<int>(m_cbCACert);
    return m_pbCACert.get();
}

bool CSSLHandler::MatchesPin(X509* certificate) const
{
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        return false;
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char* out = der.data();
    if (i2d_X509(certificate, &out) != length)
        return false;
    const DWORD size = static_cast<DWORD>(length);
    return CompareCertificates(der.data(), size, m_pbKMCert.get(), m_cbKMCert) == 1 ||
           CompareCertificates(der.data(), size, m_pbCACert.get(), m_cbCACert) == 1;
}

void CSSLHandler::RecordCertificateError(const wchar_t* place)
{
    SetError(CString(kInvalidCertificate), place);
}

// Without a pin the library checks the chain and the host the caller asked for: as an
// address when the host is an address literal, else as a DNS name (never the address a
// name resolved to, nor a proxy's).
std::string CSSLHandler::RequestedHost() const
{
    std::string host = m_pSocket ? m_pSocket->GetRequestedHostName() : std::string();
    return host.find('\0') == std::string::npos ? host : std::string();
}

bool CSSLHandler::SetHostCheck()
{
    const std::string host = RequestedHost();
    if (host.empty())
        return false;
    X509_VERIFY_PARAM* param = SSL_get0_param(m_pSsl);
    if (const std::optional<in_addr> address = ParseHostAddressLiteral(host.c_str()))
        return X509_VERIFY_PARAM_set1_ip(param, reinterpret_cast<const unsigned char*>(&address->s_addr),
                                         sizeof address->s_addr) == 1;
    return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
}

bool CSSLHandler::NamesRequestedHost(X509* certificate) const
{
    const std::string host = RequestedHost();
    if (host.empty())
        return false;
    if (const std::optional<in_addr> address = ParseHostAddressLiteral(host.c_str()))
        return X509_check_ip(certificate, reinterpret_cast<const unsigned char*>(&address->s_addr),
                             sizeof address->s_addr, 0) == 1;
    return X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) == 1;
}

bool CSSLHandler::HostCertificateAccepted()
{
    X509* peer = SSL_get0_peer_certificate(m_pSsl);
    if (!peer)
        return false;
    if (HasPin())
        return MatchesPin(peer);
    if (SSL_get_verify_result(m_pSsl) != X509_V_OK)
        return false;
    // A resumed session was verified when it was made: it must name this host too.
    return !SSL_session_reused(m_pSsl) || NamesRequestedHost(peer);
}

int CSSLHandler::SSL_Verify_Callback(int preverifyOk, X509_STORE_CTX* store)
{
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* handler = ssl ? static_cast<CSSLHandler*>(SSL_get_app_data(ssl)) : nullptr;
    if (!handler) {
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
    // Runs inside the handshake, on the thread that holds the handler's lock.
    if (!handler->HasPin()) {
        if (!preverifyOk) {
            handler->m_bCertOK = 0;
            handler->RecordCertificateError(L"SSL_Verify_Callback");
        }
        return preverifyOk;
    }
    // With a pin only the host's own certificate counts, whatever the chain above it.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    const bool accepted = certificate && handler->MatchesPin(certificate);
    if (!accepted) {
        // A rejection reason of its own, so that the host is told with a certificate
        // alert (bad_certificate) rather than an internal error.
        X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
        handler->RecordCertificateError(L"SSL_Verify_Callback");
    }
    handler->m_bCertOK = accepted ? 1 : 0;
    return accepted ? 1 : 0;
}
