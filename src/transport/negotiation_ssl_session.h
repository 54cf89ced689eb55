// The SSL session that the remote end offers for the direct connection ("SSLSESSION").
#pragma once

#include <cstddef>

struct ssl_session_st;

// Decodes the DER bytes; null when they are no session. The session's creation time is
// moved by (localNow - senderTime) so that its age counts the same on both clocks
// (skipped without a sender time, or when the result would leave 0..2^62).
ssl_session_st* DecodeOfferedSslSession(const unsigned char* der, size_t length, bool hasSenderTime,
                                        long long senderTime, long long localNow);
