// The SSL handler's parts that need no peer: hex certificates, comparison, the process
// set-up's reference count and the details of a handler that never connected.
#include <gtest/gtest.h>

#include <vector>

#include "transport/ssl_handler.h"
#include "transport/ssl_library.h"
#include "transport/ssl_test_support.h"

// Str2Bin returns the number of bytes written, 0 for empty text, and -1 for an odd digit count, a
// non-hex character or a space. The expected buffers show three rules. The whole buffer is zeroed
// first, so the 0xEE fill never survives. Pairs are written as they are read, so "0a1" leaves 0A.
// Writing stops at the buffer size while checking goes on, so "0a1b2" fills two bytes and still
// fails.
TEST(SslStr2Bin, ConvertsHexPairsAndRejectsEverythingElse)
{
    struct Case {
        const wchar_t* hex;
        DWORD size;
        int result;
        std::vector<unsigned char> bytes;  // the whole buffer afterwards
    };
    const Case cases[] = {
        {L"0a1B", 2, 2, {0x0A, 0x1B}},
        {L"FFff00", 3, 3, {0xFF, 0xFF, 0x00}},
        {L"", 2, 0, {0, 0}},
        {L"0a1", 2, -1, {0x0A, 0}},       // odd number of digits
        {L"0g", 2, -1, {0, 0}},           // not a hex digit
        {L"0a 1b", 3, -1, {0x0A, 0, 0}},  // spaces are not allowed either
        {L"0a1b2c", 2, 2, {0x0A, 0x1B}},  // never past the buffer
        {L"0a1b2", 2, -1, {0x0A, 0x1B}},  // the whole text is checked
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buffer(c.size, 0xEE);
        EXPECT_EQ(CSSLHandler::Str2Bin(c.hex, buffer.data(), c.size), c.result) << ssl_test::Utf8(CString(c.hex));
        EXPECT_EQ(buffer, c.bytes) << ssl_test::Utf8(CString(c.hex));
    }
}

TEST(SslCertificates, ExpectedCertificatesFromHexTexts)
{
    ssl_test::LoopbackTransport transport;
    // "0a1B" gives two bytes and "c0" gives one. Texts that are empty or one character long give a
    // null certificate of length 0 and no error. A null transport is accepted here because the
    // texts are valid.
    CSSLHandler handler(nullptr);
    int length = -1;

    ASSERT_EQ(handler.InitCertificates(L"0a1B", L"c0", &transport), 1);
    const unsigned char* km = handler.GetKMCert(&length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(km[0], 0x0A);
    EXPECT_EQ(km[1], 0x1B);
    ASSERT_NE(handler.GetCACert(&length), nullptr);
    EXPECT_EQ(length, 1);

    // Empty, one-character and null texts are no certificate at all.
    ASSERT_EQ(handler.InitCertificates(L"", L"a", &transport), 1);
    EXPECT_EQ(handler.GetKMCert(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(handler.GetCACert(&length), nullptr);
    EXPECT_EQ(transport.ErrorText(), "");

    // A bad text drops both certificates and says why.
    for (const wchar_t* bad : {L"0a1", L"0g"}) {
        ssl_test::LoopbackTransport failing;
        // Good texts are set first, so the loop shows that a bad CA text drops the already valid
        // KM certificate too. The bad text also returns 0 and reports its reason and place on the
        // transport.
        ASSERT_EQ(handler.InitCertificates(L"0a1b", L"0a1b", nullptr), 1);
        EXPECT_EQ(handler.InitCertificates(L"0a1b", bad, &failing), 0);
        EXPECT_EQ(handler.GetKMCert(&length), nullptr);
        EXPECT_EQ(handler.GetCACert(&length), nullptr);
        EXPECT_EQ(failing.ErrorText(), "Invalid certificate received from the server");
        EXPECT_EQ(failing.ErrorPlace(), "InitCertificates");
    }
}

// The result is 1 only when the lengths are equal and every byte matches. A null certificate of
// length 0 never matches.
TEST(SslCertificates, ComparisonNeedsEqualLengthAndBytes)
{
    const unsigned char a[] = {1, 2, 3};
    const unsigned char b[] = {1, 2, 4};
    EXPECT_EQ(CSSLHandler::CompareCertificates(a, 3, a, 3), 1);
    EXPECT_EQ(CSSLHandler::CompareCertificates(a, 3, b, 3), 0);
    EXPECT_EQ(CSSLHandler::CompareCertificates(a, 3, a, 2), 0);
    EXPECT_EQ(CSSLHandler::CompareCertificates(a, 3, nullptr, 0), 0);
}

// A cleanup with no init does nothing. After two inits and one cleanup the context is still there,
// and the caller releases the reference it acquired with SSL_CTX_free. The second cleanup removes
// the context, and a further cleanup leaves it absent.
TEST(SslSetup, EveryInitNeedsItsCleanup)
{
    CSSLHandler::SSL_Cleanup();  // without an SSL_Init: nothing happens
    EXPECT_EQ(AcquireSslContext(), nullptr);

    ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    CSSLHandler::SSL_Cleanup();
    SSL_CTX* context = AcquireSslContext();
    ASSERT_NE(context, nullptr);
    // The system's settings: TLS 1.2 at least, no context cache, the named workarounds.
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context), TLS1_2_VERSION);
    EXPECT_EQ(SSL_CTX_get_session_cache_mode(context), SSL_SESS_CACHE_NO_AUTO_CLEAR);
    EXPECT_EQ(SSL_CTX_get_options(context) & SSL_OP_ALL, static_cast<uint64_t>(SSL_OP_ALL));
    EXPECT_EQ(SSL_CTX_get_verify_mode(context), SSL_VERIFY_PEER);
    SSL* probe = SSL_new(context);
    ASSERT_NE(probe, nullptr);
    // SSL_get_cipher_list returns null past the last suite, which ends the loop. No enabled suite
    // may contain anonymous key exchange, NULL encryption, RC4 or triple DES.
    for (int i = 0; const char* name = SSL_get_cipher_list(probe, i); ++i) {
        const std::string suite(name);
        EXPECT_EQ(suite.find("ADH"), std::string::npos) << suite;
        EXPECT_EQ(suite.find("AECDH"), std::string::npos) << suite;
        EXPECT_EQ(suite.find("NULL"), std::string::npos) << suite;
        EXPECT_EQ(suite.find("RC4"), std::string::npos) << suite;
        EXPECT_EQ(suite.find("DES-CBC3"), std::string::npos) << suite;
    }
    SSL_free(probe);
    SSL_CTX_free(context);

    CSSLHandler::SSL_Cleanup();
    EXPECT_EQ(AcquireSslContext(), nullptr);
    CSSLHandler::SSL_Cleanup();
    EXPECT_EQ(AcquireSslContext(), nullptr);
}

// A handler that never connected reports "Unknown" cipher names, zero bits, empty names, no
// session and no reuse. Its Reconnect fails, its certificate counts as OK, Read and Write return
// negative values, and Close still runs.
TEST(SslSetup, HandlerWithoutConnectionReportsNothing)
{
    ASSERT_EQ(CSSLHandler::SSL_Init(), 1);
    {
        CSSLHandler handler(nullptr);
        EXPECT_EQ(ssl_test::Utf8(handler.GetKeyCipherName()), "Unknown");
        EXPECT_EQ(ssl_test::Utf8(handler.GetDataCipherName()), "Unknown");
        EXPECT_EQ(handler.GetKeyExchangeBits(), 0);
        EXPECT_EQ(handler.GetDataExchangeBits(), 0);
        EXPECT_TRUE(handler.GetSubjectName().IsEmpty());
        EXPECT_TRUE(handler.GetIssuerName().IsEmpty());
        EXPECT_EQ(handler.SessionReused(), 0);
        EXPECT_EQ(handler.GetSession(), nullptr);
        EXPECT_EQ(handler.Reconnect(), 0);
        EXPECT_EQ(handler.IsCertOK(), 1);
        char byte = 0;
        EXPECT_LT(handler.Read(&byte, 1, 100), 0);
        EXPECT_LT(handler.Write(&byte, 1, 100), 0);
        EXPECT_EQ(handler.Pending(), 0);
        handler.Close(1);
    }
    CSSLHandler::SSL_Cleanup();
}
