// The context's hold on the sockets of a connection attempt: the main socket's pointer
// goes away with the socket, and a drop aborts a socket that a connecting thread is
// blocked in.
#include <gtest/gtest.h>

#include <thread>

#include "base/kmc_exception.h"
#include "loopback.h"
#include "transport/kmc_context.h"
#include "transport/kmc_socket.h"

namespace {

class ConnectingContext : public CKMContext {
public:
    void Install(CKMCSocket* socket)
    {
        CSectionLock hold(m_csLock);
        m_pMainSocket = socket;
    }
    CKMCSocket* MainSocket()
    {
        CSectionLock hold(m_csLock);
        return m_pMainSocket;
    }
};

TEST(ContextSockets, DeletingTheMainSocketClearsThePointerFirst)
{
    ConnectingContext context;
    auto* socket = new CKMCSocket(&context, 0);
    context.Install(socket->MarkAsMainConnection());
    context.m_bConnecting = 1;
    delete socket;
    EXPECT_EQ(context.MainSocket(), nullptr);
    // A later drop finds nothing to abort (under ASan a stale pointer would show here).
    EXPECT_EQ(context.DropConnection(1), 1);
    EXPECT_EQ(context.m_bCancel, 0);
    context.m_bConnecting = 0;
}

TEST(ContextSockets, AnAsynchronousDropAbortsABlockedMainSocket)
{
    transport_test::LoopbackPair pair = transport_test::MakeLoopbackPair();
    ASSERT_GE(pair.peer, 0);
    ConnectingContext context;
    CKMCSocket socket(&context, 0);
    ASSERT_EQ(socket.Create(pair.client, 0, nullptr, nullptr, nullptr), 1);
    context.Install(&socket);
    context.m_bConnecting = 1;

    int result = -1;
    std::thread session([&] {
        CKMCException::ClearException();
        unsigned char byte;
        result = socket.Recv(&byte, 1);
        CKMCException::ClearException();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(context.DropConnection(0), 1);
    session.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(context.m_bCancel, 1);
    context.m_bConnecting = 0;
    context.Install(nullptr);
    ::close(pair.peer);
}

}  // namespace
