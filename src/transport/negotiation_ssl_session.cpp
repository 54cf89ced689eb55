/*
 * Turns the SSLSESSION bytes into an OpenSSL session, moving its creation time by the clock
 * difference when the sender's time is known.
 */
#include "transport/negotiation_ssl_session.h"

#include <climits>

#include <openssl/ssl.h>

ssl_session_st* DecodeOfferedSslSession(const unsigned char* der, size_t length, bool hasSenderTime,
                                        long long senderTime, long long localNow)
{
    if (!der || length == 0 || length > static_cast<size_t>(LONG_MAX))
        return nullptr;
    const unsigned char* cursor = der;
    SSL_SESSION* session = d2i_SSL_SESSION(nullptr, &cursor, static_cast<long>(length));
    if (!session || !hasSenderTime)
        return session;
    const long long created = static_cast<long long>(SSL_SESSION_get_time(session));
    long long shift = 0, moved = 0;
    // For example, sender 1000, local 1060 and created 900 give 960; any overflow keeps the
    // decoded time.
    if (!__builtin_sub_overflow(localNow, senderTime, &shift) && !__builtin_add_overflow(created, shift, &moved) &&
        moved >= 0 && moved <= (1LL << 62))
        SSL_SESSION_set_time(session, static_cast<long>(moved));
    return session;
}
