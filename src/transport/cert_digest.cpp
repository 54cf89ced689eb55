/*
 * Turns a certificate's hex text into the 30-digit upper-case name of its options key.
 */
#include "transport/cert_digest.h"

#include <vector>

#include <openssl/evp.h>

CString CertificateDigestText(const CString& certificateHex)
{
    const size_t length = static_cast<size_t>(certificateHex.GetLength());
    std::vector<unsigned char> bytes;
    // Each character becomes four little-endian bytes, lowest byte first.
    bytes.reserve(length * 4);
    for (size_t i = 0; i < length; ++i) {
        const auto unit = static_cast<uint32_t>(certificateHex.GetString()[i]);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(unit >> shift));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Only the first 2 x length bytes are hashed: for "AB" the bytes are 41 00 00 00 42 00 00 00,
    // and only 41 00 00 00 reaches MD5. A failed digest gives empty text.
    if (EVP_Digest(bytes.data(), length * 2, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength < 15)
        return CString();

    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    wchar_t text[31];
    // Fifteen bytes give 30 digits, and the sixteenth MD5 byte is dropped.
    for (int i = 0; i < 15; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    text[30] = 0;
    return CString(text);
}
