/*
 * Tests named pipes, whose names of the form \\.\pipe\name map to FIFOs in a per-user directory.
 * The fixture points that directory at a fresh scratch subdirectory before each test and restores
 * the default afterwards, so tests never share pipes. CreateNamedPipeW makes the private directory
 * and the FIFO, ConnectNamedPipe waits until a client thread opens the name for writing, and the
 * server then reads until the client closes. Other tests check that nodes the user did not make,
 * non-private directories and swapped FIFOs are refused with 5, and where the default directory
 * lies.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "file_test_support.h"
#include "platform/files/file_paths.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/files/win_file.h"

using file_test::ReadToEnd;
using file_test::TempDir;

namespace {

// Every test gets its own pipe directory inside a scratch directory.
class NamedPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the path is set here; the directory itself is made by the first CreateNamedPipeW or
        // by EnsureNamedPipeDirectory.
        m_pipeDirectory = m_scratch / "pipes";
        SetNamedPipeDirectory(m_pipeDirectory.c_str());
    }
    // Null restores the default directory so later tests do not keep using a deleted scratch path.
    void TearDown() override { SetNamedPipeDirectory(nullptr); }

    std::string fifoPath(const char* name) const { return m_pipeDirectory + "/" + name; }

    static HANDLE CreatePipe(const wchar_t* name)
    {
        // One instance, 4096-byte buffers in both directions, default time-out 0, and open and
        // pipe modes 0.
        return CreateNamedPipeW(name, 0, 0, 1, 4096, 4096, 0, nullptr);
    }
    static HANDLE OpenClient(const wchar_t* name, DWORD access = GENERIC_WRITE)
    {
        // OPEN_EXISTING is the only disposition the tests expect pipes to accept, and only for
        // writing.
        return CreateFileW(name, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    TempDir m_scratch;
    std::string m_pipeDirectory;
};

// A client that connects, writes its text and closes.
std::thread Client(const wchar_t* name, std::string text)
{
    // name is captured as a pointer, so it must outlive the thread, as the string literals used
    // here do; text is captured by copy. A failed open just ends the thread.
    return std::thread([name, text] {
        HANDLE client = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (client == INVALID_HANDLE_VALUE)
            return;
        DWORD written = 0;
        // The write's result is not checked here; the server side checks what arrived.
        WriteFile(client, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(client);
    });
}

}  // namespace

TEST_F(NamedPipeTest, ClientToServerAndReconnect)
{
    const wchar_t* name = L"\\\\.\\pipe\\relay";
    HANDLE server = CreatePipe(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);

    struct stat info;
    ASSERT_EQ(lstat(m_pipeDirectory.c_str(), &info), 0);
    // The directory must be 0700 and the FIFO 0600, both checked with lstat so a symlink in their
    // place would not pass.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat(fifoPath("relay").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    DWORD total = 9;
    // total is preset to 9 to show that a failed peek writes 0.
    EXPECT_FALSE(PeekNamedPipe(server, nullptr, 0, nullptr, &total, nullptr));  // not connected
    EXPECT_EQ(total, 0u);

    std::thread client = Client(name, "hello through the fifo");
    // Blocks until the client thread opens the FIFO; join then waits for its write and close.
    ASSERT_TRUE(ConnectNamedPipe(server, nullptr));
    client.join();
    EXPECT_TRUE(PeekNamedPipe(server, nullptr, 0, nullptr, &total, nullptr));
    EXPECT_EQ(total, 1u);
    // Read to the end: after the client has gone a read gives 1 with 0 bytes.
    EXPECT_EQ(ReadToEnd(server), "hello through the fifo");
    DWORD got = 5;
    char byte;
    // The preset 5 shows that the read at the end of the data writes 0.
    EXPECT_TRUE(ReadFile(server, &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);

    // A second connect on a connected handle fails with 535.
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));  // connected already
    EXPECT_EQ(GetLastError(), 535u);
    EXPECT_FALSE(WriteFile(server, "x", 1, &got, nullptr));  // the server's end only reads
    EXPECT_EQ(GetLastError(), 5u);

    // After a disconnect the handle stays and waits for the next client.
    EXPECT_TRUE(DisconnectNamedPipe(server));
    // Once disconnected the handle has no open end, so peeking fails and reading gives 6.
    EXPECT_FALSE(PeekNamedPipe(server, nullptr, 0, nullptr, &total, nullptr));
    SetLastError(0);
    EXPECT_FALSE(ReadFile(server, &byte, 1, &got, nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    client = Client(name, "second");
    ASSERT_TRUE(ConnectNamedPipe(server, nullptr));
    client.join();
    EXPECT_EQ(ReadToEnd(server), "second");
    EXPECT_TRUE(CloseHandle(server));
}

TEST_F(NamedPipeTest, WritingAfterTheServerLeftFailsWithoutEndingTheProcess)
{
    const wchar_t* name = L"\\\\.\\pipe\\gone";
    HANDLE server = CreatePipe(name);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = INVALID_HANDLE_VALUE;
    // The client opens in its own thread because its open completes only once the server connects.
    std::thread opener([&] { client = OpenClient(name); });
    ASSERT_TRUE(ConnectNamedPipe(server, nullptr));
    opener.join();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(server));

    DWORD written = 7;
    // With the server closed there is no reader: the write fails with 109 and sets written to 0
    // from the preset 7.
    EXPECT_FALSE(WriteFile(client, "late", 4, &written, nullptr));
    EXPECT_EQ(GetLastError(), 109u);
    EXPECT_EQ(written, 0u);
    sigset_t pending;
    // No SIGPIPE may be left pending after the failed write.
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    CloseHandle(client);
}

TEST_F(NamedPipeTest, NamesAndHandlesThatAreNotPipes)
{
    SetLastError(0);
    // A null name, a path outside the pipe namespace and a name with .. are all refused.
    EXPECT_EQ(CreatePipe(nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 87u);
    const std::string plain = m_scratch / "plain";
    EXPECT_EQ(CreatePipe(file_test::WinPath(plain).c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 123u);
    // The plain path must not have been made as a file either.
    EXPECT_FALSE(file_test::Exists(plain));
    EXPECT_EQ(CreatePipe(L"\\\\.\\pipe\\..\\escape"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 123u);

    // 60000 is a value not in the handle table and null is no handle; both give 6.
    EXPECT_FALSE(ConnectNamedPipe(reinterpret_cast<HANDLE>(60000), nullptr));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_FALSE(DisconnectNamedPipe(nullptr));
    EXPECT_EQ(GetLastError(), 6u);

    // A missing pipe: the client gets 2 at once.
    EXPECT_EQ(OpenClient(L"\\\\.\\pipe\\nobody"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 2u);
    // Pipes are opened only as they exist, and only for writing.
    HANDLE server = CreatePipe(L"\\\\.\\pipe\\p");
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS is refused with 12 even for an existing pipe.
    EXPECT_EQ(CreateFileW(L"\\\\.\\pipe\\p", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 12u);
    // Opening the client end for reading is refused with 5.
    EXPECT_EQ(OpenClient(L"\\\\.\\pipe\\p", GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 5u);
    CloseHandle(server);
}

// What may not stand at a pipe's path: both ends refuse it with 5, without blocking.
TEST_F(NamedPipeTest, RefusesNodesThatAreNotTheUsersFifo)
{
    // The directory must exist before the cases plant nodes in it.
    ASSERT_TRUE(EnsureNamedPipeDirectory());
    const std::string elsewhere = m_scratch / "elsewhere";
    // A FIFO outside the pipe directory for the link case to point at; its mode is checked after
    // the loop.
    ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);

    struct Case {
        const char* name;
        void (*make)(const std::string& path, const std::string& target);
        bool needsRoot;
    } cases[] = {
        {"link", [](const std::string& path, const std::string& target) { (void)!symlink(target.c_str(), path.c_str()); },
         false},
        {"regular", [](const std::string& path, const std::string&) { file_test::WriteBytes(path, "data"); }, false},
        {"directory", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0700); }, false},
        {"foreign",
         [](const std::string& path, const std::string&) {
             // Only root can hand the FIFO to uid 65534, so this case is skipped otherwise.
             mkfifo(path.c_str(), 0600);
             (void)!chown(path.c_str(), 65534, 65534);
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !file_test::RunningAsRoot())
            continue;
        const std::string path = fifoPath(c.name);
        // The node is planted where the pipe named c.name would go; both the server and a client
        // must then fail with 5 and return rather than wait.
        c.make(path, elsewhere);
        const std::wstring name = L"\\\\.\\pipe\\" + file_test::Wide(c.name);
        SetLastError(0);
        EXPECT_EQ(CreatePipe(name.c_str()), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), 5u) << c.name;
        SetLastError(0);
        EXPECT_EQ(OpenClient(name.c_str()), INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(GetLastError(), 5u) << c.name;
    }
    // The link's target was left alone.
    struct stat info;
    ASSERT_EQ(stat(elsewhere.c_str(), &info), 0);
    // Still 0600: nothing followed the link to change its target.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(NamedPipeTest, TakesTheUsersOwnFifoAndMakesItPrivate)
{
    ASSERT_TRUE(EnsureNamedPipeDirectory());
    const std::string path = fifoPath("mine");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // chmod after mkfifo because mkfifo's mode is reduced by the umask; 0666 leaves the FIFO open
    // to others.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    HANDLE server = CreatePipe(L"\\\\.\\pipe\\mine");
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    // Creating the server narrowed the user's existing FIFO back to 0600 instead of refusing it.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    CloseHandle(server);
}

TEST_F(NamedPipeTest, RefusesADirectoryThatIsNotPrivate)
{
    ASSERT_EQ(mkdir(m_pipeDirectory.c_str(), 0755), 0);
    // chmod makes the mode exactly 0755 whatever the umask did to mkdir.
    ASSERT_EQ(chmod(m_pipeDirectory.c_str(), 0755), 0);
    SetLastError(0);
    EXPECT_EQ(CreatePipe(L"\\\\.\\pipe\\open"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 5u);
    // The refusal came before the FIFO was made.
    EXPECT_FALSE(file_test::Exists(fifoPath("open")));

    ASSERT_EQ(rmdir(m_pipeDirectory.c_str()), 0);
    // A symlink in place of the directory is refused too, even though its target is a directory
    // the user owns.
    ASSERT_EQ(symlink(m_scratch.path().c_str(), m_pipeDirectory.c_str()), 0);
    EXPECT_EQ(CreatePipe(L"\\\\.\\pipe\\open"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 5u);
}

// A node swapped in after the pipe was made: the connect fails with its error.
TEST_F(NamedPipeTest, ConnectFailsWhenTheFifoWasReplaced)
{
    HANDLE server = CreatePipe(L"\\\\.\\pipe\\swapped");
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    const std::string path = fifoPath("swapped");
    // Replaced by a regular file the connect fails with 5; once the node is removed it fails with
    // 2.
    ASSERT_EQ(unlink(path.c_str()), 0);
    file_test::WriteBytes(path, "not a fifo");
    SetLastError(0);
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), 5u);
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), 2u);
    CloseHandle(server);
}

TEST(NamedPipeDirectory, PrivatePerUserDefault)
{
    // Null selects the default: $XDG_RUNTIME_DIR/kmpipe when that variable holds an absolute path,
    // else /tmp/kmpipe- followed by the effective uid, such as /tmp/kmpipe-1000 for uid 1000.
    SetNamedPipeDirectory(nullptr);
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const std::string expected = runtime && runtime[0] == '/'
                                     ? std::string(runtime) + "/kmpipe"
                                     : "/tmp/kmpipe-" + std::to_string(static_cast<unsigned long>(geteuid()));
    EXPECT_EQ(NamedPipeDirectory(), expected);
    // UnixFileName puts the pipe's name directly under that directory.
    EXPECT_STREQ(UnixFileName(L"\\\\.\\pipe\\name"), (expected + "/name").c_str());
}
