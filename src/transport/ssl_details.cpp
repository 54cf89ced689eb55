// What the connecting dialog shows of an established SSL connection: the cipher, its
// bits, the host key's size and the certificate's names.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

#include "transport/ssl_handler.h"

CString CSSLHandler::GetKeyCipherName()
{
    Lock lock(m_lock);
    const SSL_CIPHER* cipher = m_bEstablished && m_pSsl ? SSL_get_current_cipher(m_pSsl) : nullptr;
    const char* name = cipher ? SSL_CIPHER_get_name(cipher) : nullptr;
    return name ? CString(name) : CString(L"Unknown");
}

CString CSSLHandler::GetDataCipherName()
{
    return GetKeyCipherName();
}

int CSSLHandler::GetKeyExchangeBits()
{
    Lock lock(m_lock);
    X509* peer = m_bEstablished && m_pSsl ? SSL_get0_peer_certificate(m_pSsl) : nullptr;
    EVP_PKEY* key = peer ? X509_get0_pubkey(peer) : nullptr;
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
        return 0;
    return EVP_PKEY_get_bits(key);
}

int CSSLHandler::GetDataExchangeBits()
{
    Lock lock(m_lock);
    const SSL_CIPHER* cipher = m_bEstablished && m_pSsl ? SSL_get_current_cipher(m_pSsl) : nullptr;
    return cipher ? SSL_CIPHER_get_bits(cipher, nullptr) : 0;
}

// The value of the name's first common name, else the whole name in one-line form.
// The entry is read directly, so a "CN=" or "/" inside another attribute's value
// cannot shift what is shown.
CString CSSLHandler::NameOf(bool subject)
{
    Lock lock(m_lock);
    X509* peer = m_bEstablished && m_pSsl ? SSL_get0_peer_certificate(m_pSsl) : nullptr;
    if (!peer)
        return CString();
    X509_NAME* name = subject ? X509_get_subject_name(peer) : X509_get_issuer_name(peer);
    if (!name)
        return CString();
    const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (index >= 0) {
        unsigned char* utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
        CString value;
        if (length >= 0 && utf8)
            value = CString(std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)).c_str());
        OPENSSL_free(utf8);
        return value;
    }
    char line[1024];
    if (!X509_NAME_oneline(name, line, sizeof line))
        return CString();
    return CString(line);
}

CString CSSLHandler::GetSubjectName()
{
    return NameOf(true);
}

CString CSSLHandler::GetIssuerName()
{
    return NameOf(false);
}
