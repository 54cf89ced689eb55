// The BIO type "CKMCSocket": the library reads the handler's inbox and writes its
// outbox through it. It never waits: an empty inbox asks the library to retry, and the
// handler then waits on the transport outside its lock.
#include <openssl/bio.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "transport/ssl_handler.h"
#include "transport/ssl_library.h"

struct SslBio {
    static int Write(BIO* bio, const char* data, int length)
    {
        auto* handler = static_cast<CSSLHandler*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        if (!handler || !data || length < 0)
            return -1;
        return handler->BioWrite(data, length);
    }

    static int Read(BIO* bio, char* buffer, int size)
    {
        auto* handler = static_cast<CSSLHandler*>(BIO_get_data(bio));
        BIO_clear_retry_flags(bio);
        if (!handler || !buffer || size <= 0)
            return 0;
        const int n = handler->BioRead(buffer, size);
        if (n == -2) {
            BIO_set_retry_read(bio);
            return -1;
        }
        return n;
    }

    static int Puts(BIO* bio, const char* text)
    {
        const size_t length = text ? std::strlen(text) : 0;
        return Write(bio, text, length > INT_MAX ? INT_MAX : static_cast<int>(length));
    }

    static long Ctrl(BIO* bio, int command, long number, void*)
    {
        switch (command) {
        case BIO_CTRL_GET_CLOSE:
            return BIO_get_shutdown(bio);
        case BIO_CTRL_SET_CLOSE:
            BIO_set_shutdown(bio, static_cast<int>(number));
            return 1;
        case BIO_CTRL_FLUSH:
        case BIO_CTRL_DUP:
            return 1;
        case BIO_CTRL_EOF: {
            // Tells the library that a read of 0 is the host's end of the stream, so it
            // names the cause instead of failing without a reason.
            auto* handler = static_cast<CSSLHandler*>(BIO_get_data(bio));
            return handler && handler->BioAtEnd() ? 1 : 0;
        }
        default:
            return 0;
        }
    }

    static int Create(BIO* bio)
    {
        BIO_set_init(bio, 0);
        BIO_set_data(bio, nullptr);
        BIO_clear_flags(bio, ~0);
        return 1;
    }

    // The transport belongs to the socket, so freeing the BIO only forgets the handler.
    static int Destroy(BIO* bio)
    {
        if (!bio)
            return 0;
        BIO_set_data(bio, nullptr);
        BIO_set_init(bio, 0);
        BIO_clear_flags(bio, ~0);
        return 1;
    }
};

namespace {

struct MethodDeleter {
    void operator()(BIO_METHOD* method) const { BIO_meth_free(method); }
};

// Made once and kept for the life of the library: BIOs point at it without a reference.
BIO_METHOD* SslBioMethod()
{
    static std::unique_ptr<BIO_METHOD, MethodDeleter> method;
    static std::once_flag made;
    std::call_once(made, [] {
        const int type = BIO_get_new_index();
        if (type == -1)
            return;
        BIO_METHOD* m = BIO_meth_new(type | BIO_TYPE_SOURCE_SINK, "CKMCSocket");
        if (!m)
            return;
        if (BIO_meth_set_write(m, SslBio::Write) != 1 || BIO_meth_set_read(m, SslBio::Read) != 1 ||
            BIO_meth_set_puts(m, SslBio::Puts) != 1 || BIO_meth_set_ctrl(m, SslBio::Ctrl) != 1 ||
            BIO_meth_set_create(m, SslBio::Create) != 1 || BIO_meth_set_destroy(m, SslBio::Destroy) != 1) {
            BIO_meth_free(m);
            return;
        }
        method.reset(m);
    });
    return method.get();
}

}  // namespace

BIO* NewSslBio(CSSLHandler* handler)
{
    BIO_METHOD* method = SslBioMethod();
    if (!method)
        return nullptr;
    BIO* bio = BIO_new(method);
    if (!bio)
        return nullptr;
    BIO_set_data(bio, handler);
    BIO_set_shutdown(bio, 0);
    BIO_set_init(bio, 1);
    return bio;
}
