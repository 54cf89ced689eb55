// The process-wide part of the SSL handler: the system's SSL context and the method
// record of its BIO type. Internal to the transport subsystem.
#pragma once

#include <openssl/ssl.h>

class CSSLHandler;

// The system's SSL context with a reference of the caller's (SSL_CTX_free it), or null
// before SSL_Init or after the last SSL_Cleanup.
SSL_CTX* AcquireSslContext();

// A new BIO of the system's type over the handler's buffers, with the close flag 0 (its
// freeing never touches the transport); null when it cannot be made.
BIO* NewSslBio(CSSLHandler* handler);
