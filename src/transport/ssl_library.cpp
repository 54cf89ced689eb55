// SSL_Init and SSL_Cleanup: a reference count around the one SSL context of the system.
// The library initialises itself, seeds its generator from the operating system and
// cleans up at process exit, so the set-up owns nothing else: library-wide callbacks,
// explicit initialisation and library-wide cleanup do not belong inside a browser.
#include "transport/ssl_library.h"

#include <openssl/rand.h>
#include <openssl/x509.h>

#include <mutex>

#include "transport/ssl_handler.h"

namespace {

// Guards the count and the context. Taken alone (never with a handler's lock).
std::mutex g_setupLock;
LONG g_initCount = 0;
SSL_CTX* g_context = nullptr;

// Cipher suites up to TLS 1.2: the library's defaults without anonymous, null, RC4 or
// 3DES suites. TLS 1.3 keeps the library's default suites.
constexpr char kCipherList[] = "DEFAULT:!aNULL:!eNULL:!RC4:!3DES";
constexpr long kSessionTimeoutSeconds = 60;
constexpr int kVerifyDepth = 10;

SSL_CTX* MakeContext()
{
    // The generator must have been seeded by the operating system; nothing of ours is
    // fit to seed it.
    if (RAND_status() != 1)
        return nullptr;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return nullptr;
    const bool ok = SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1 &&
                    SSL_CTX_set_cipher_list(context, kCipherList) == 1 &&
                    SSL_CTX_set_default_verify_paths(context) == 1;
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
    SSL_CTX_set_options(context, SSL_OP_ALL);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, CSSLHandler::SSL_Verify_Callback);
    SSL_CTX_set_verify_depth(context, kVerifyDepth);
    SSL_CTX_set_read_ahead(context, 0);
    // No cache of the context's own: sessions resume only when handed to Create.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_NO_AUTO_CLEAR);
    SSL_CTX_set_timeout(context, kSessionTimeoutSeconds);
    return context;
}

}  // namespace

int CSSLHandler::SSL_Init()
{
    std::lock_guard<std::mutex> hold(g_setupLock);
    ++g_initCount;
    if (!g_context)
        g_context = MakeContext();
    return g_context ? 1 : 0;
}

void CSSLHandler::SSL_Cleanup()
{
    std::lock_guard<std::mutex> hold(g_setupLock);
    if (g_initCount == 0)
        return;
    if (--g_initCount != 0)
        return;
    if (g_context) {
        SSL_CTX_flush_sessions(g_context, static_cast<long>(time(nullptr)));
        SSL_CTX_free(g_context);
        g_context = nullptr;
    }
}

void CSSLHandler::SetSessionContext(SSL_SESSION* session)
{
    std::lock_guard<std::mutex> hold(g_setupLock);
    if (g_context && session)
        SSL_SESSION_set1_id_context(session, reinterpret_cast<const unsigned char*>(""), 0);
}

SSL_CTX* AcquireSslContext()
{
    std::lock_guard<std::mutex> hold(g_setupLock);
    if (g_context)
        SSL_CTX_up_ref(g_context);
    return g_context;
}
