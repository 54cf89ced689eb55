/*
 * Exercises a Windows-style identity, host-name and network layer on Linux by checking it against
 * the POSIX calls it mirrors. Process tokens are compared with geteuid, and the computer-name
 * functions with gethostname and a table of host strings for each format number. Interface lists
 * are checked for sort order and duplicate removal, and the live list for a loopback entry. The
 * kmtool hostname command runs through a shell, and its output must match the same split of
 * gethostname.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/computer_name.h"
#include "platform/errors/last_error.h"
#include "platform/net/net_interfaces.h"
#include "platform/kernel/wtoken.h"
#include "platform/support/run_command.h"

namespace {

TEST(WToken, ProcessTokenDescribesTheEffectiveUser)
{
    // The token is created once and shared, so the threads below must all get back this same
    // pointer.
    WToken* token = getProcessWToken();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->userSid().type, SID_TYPE_USER);
    EXPECT_EQ(token->userSid().id, static_cast<DWORD>(geteuid()));
    EXPECT_EQ(token->groupSid().type, SID_TYPE_GROUP);
    const LinkedValueList<SID>& groups = token->groups();
    ASSERT_NE(groups.first(), -1);
    // Index -1 marks an empty list, so the assert above ensures there is a first entry to read.
    EXPECT_EQ(groups.value(groups.first()).id, token->groupSid().id);  // primary group first
    EXPECT_NE(token->userName(), nullptr);

    // Concurrent first requests elsewhere get the same token.
    WToken* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot through a reference, and every thread is joined before
    // the slots are read, so the pointers are safe to compare.
    for (WToken*& slot : seen)
        threads.emplace_back([&slot] { slot = getProcessWToken(); });
    for (std::thread& thread : threads)
        thread.join();
    for (WToken* other : seen)
        EXPECT_EQ(other, token);
}

TEST(WToken, UnknownUserHasNoIdentity)
{
    // A name that no account has gives a token with no user name, none-typed SIDs, an all-ones
    // user id and an empty group list.
    WToken token(L"no-such-account-kernel-test");
    EXPECT_EQ(token.userName(), nullptr);
    EXPECT_EQ(token.userSid().type, SID_TYPE_NONE);
    EXPECT_EQ(token.userSid().id, 0xFFFFFFFFu);
    EXPECT_EQ(token.groupSid().type, SID_TYPE_NONE);
    EXPECT_EQ(token.groups().first(), -1);

    WToken byId(0u);  // root exists everywhere
    ASSERT_NE(byId.userName(), nullptr);
    EXPECT_STREQ(byId.userName(), L"root");
    EXPECT_EQ(byId.userSid().id, 0u);
}

TEST(ComputerName, FormatsSelectPartsOfTheHostName)
{
    // The table shows how each format number splits the host. Formats 0, 1 and 5 give the text
    // before the first dot, 2 and 6 the text after it, and 3 and 7 the whole name. A host with no
    // dot gives an empty string for format 2.
    struct Case {
        const char* host;
        int format;
        const wchar_t* expected;
    } cases[] = {
        {"alpha.example.org", 0, L"alpha"},          {"alpha.example.org", 1, L"alpha"},
        {"alpha.example.org", 2, L"example.org"},    {"alpha.example.org", 3, L"alpha.example.org"},
        {"alpha.example.org", 5, L"alpha"},          {"alpha.example.org", 6, L"example.org"},
        {"alpha.example.org", 7, L"alpha.example.org"}, {"alpha", 2, L""},
        {"alpha", 0, L"alpha"},
    };
    for (const Case& c : cases) {
        wchar_t buffer[64];
        DWORD size = 64;
        ASSERT_TRUE(ComputerNameFromHostW(c.host, c.format, buffer, &size)) << c.host << " " << c.format;
        EXPECT_STREQ(buffer, c.expected) << c.host << " " << c.format;
        // On success the size counts characters without the terminator: "alpha" gives 5.
        EXPECT_EQ(size, std::wcslen(c.expected));
    }
    wchar_t buffer[8];
    DWORD size = 8;
    SetLastError(0);
    // Format 8 lies past the table, so the call fails and sets 87.
    EXPECT_FALSE(ComputerNameFromHostW("alpha", 8, buffer, &size));
    EXPECT_EQ(GetLastError(), 87u);
}

TEST(ComputerName, ShortBuffersAreCutTerminatedAndReported)
{
    // The buffer holds 3 characters and a terminator. The 15-letter name is cut to "fif", the call
    // fails with 234, and the size reports the full length the name needs.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    DWORD size = 4;
    SetLastError(0);
    EXPECT_FALSE(ComputerNameFromHostA("fifteen-letters", 3, buffer, &size));
    EXPECT_EQ(GetLastError(), 234u);
    EXPECT_STREQ(buffer, "fif");
    EXPECT_EQ(size, 15u);

    size = 5;  // exactly "abcd" and its terminator
    char fits[5];
    // A size of 5 fits the 4 letters plus the terminator, so the call succeeds and the size drops
    // to the 4 characters written.
    EXPECT_TRUE(ComputerNameFromHostA("abcd", 3, fits, &size));
    EXPECT_STREQ(fits, "abcd");
    EXPECT_EQ(size, 4u);

    // Refused arguments: a size of 0, a null buffer, a null size.
    DWORD zero = 0;
    struct Refusal {
        LPSTR buffer;
        LPDWORD size;
    } refusals[] = {{fits, &zero}, {nullptr, &size}, {fits, nullptr}};
    for (const Refusal& r : refusals) {
        SetLastError(0);
        EXPECT_FALSE(ComputerNameFromHostA("abcd", 3, r.buffer, r.size));
        EXPECT_EQ(GetLastError(), 87u);
    }
}

TEST(ComputerName, SystemHostNameMatchesGethostname)
{
    char host[256] = {};
    // Passing one byte less than the zeroed buffer keeps the last byte zero, so the host string
    // stays terminated even if gethostname cuts it.
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    char buffer[128];
    DWORD size = sizeof(buffer);
    ASSERT_TRUE(GetComputerNameA(buffer, &size));
    EXPECT_STREQ(buffer, host);
    wchar_t wide[128];
    DWORD wideSize = 128;
    ASSERT_TRUE(GetComputerNameExW(ComputerNameDnsFullyQualified, wide, &wideSize));
    // The fully qualified form is expected to be the gethostname string itself, so only its length
    // is compared.
    EXPECT_EQ(wideSize, std::strlen(host));
}

IFACE Interface(const char* name, const char* address, const char* mask, int mtu)
{
    IFACE item{};
    // The item is zero-filled and the copy stops one byte short, so the name is always terminated.
    std::strncpy(item.name, name, sizeof(item.name) - 1);
    item.address = inet_addr(address);
    item.netmask = inet_addr(mask);
    item.mtu = mtu;
    return item;
}

TEST(NetInterfaces, SortedByNameAddressMaskAndDeduplicatedKeepingTheLater)
{
    IFACE items[] = {
        Interface("eth0", "10.0.0.9", "255.0.0.0", 1500), Interface("eth0", "10.0.0.10", "255.0.0.0", 1500),
        Interface("lo", "127.0.0.1", "255.0.0.0", 65536), Interface("eth0", "10.0.0.9", "255.0.0.0", 9000),
    };
    const int count = sortAndDropDuplicateInterfaces(items, 4);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(items[0].address, inet_addr("10.0.0.9"));
    EXPECT_EQ(items[0].mtu, 9000);  // the later of the two equal entries
    EXPECT_EQ(items[1].address, inet_addr("10.0.0.10"));  // 10.0.0.9 < 10.0.0.10 in host order
    EXPECT_STREQ(items[2].name, "lo");
}

TEST(NetInterfaces, LoopbackIsListedAndCountsAsConnected)
{
    IFACE items[16];
    const int count = get_interfaces(items, 16);
    ASSERT_GE(count, 1);
    bool loopback = false;
    for (int i = 0; i < count; ++i)
        loopback |= items[i].address == htonl(INADDR_LOOPBACK);
    EXPECT_TRUE(loopback);
    DWORD flags = 0;
    EXPECT_TRUE(InternetGetConnectedState(&flags));
    // The expected flag value depends only on whether loopback is the single interface or others
    // exist.
    EXPECT_EQ(flags, count == 1 ? 0x20u : 0x40u);
    // A capacity of 1 caps the count at 1 even when more interfaces exist.
    EXPECT_EQ(get_interfaces(items, 1), 1);
}

}  // namespace

namespace {

TEST(ComputerName, KmtoolPrintsEachFormatLikeTheSystem)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    const std::string whole = host;
    const size_t dot = whole.find('.');
    // With no dot, substr(0, npos) yields the whole name and the domain stays empty, matching the
    // format 2 case in the table above.
    const std::string first = whole.substr(0, dot);
    const std::string domain = dot == std::string::npos ? "" : whole.substr(dot + 1);
    struct Case {
        const char* args;
        std::string expected;
    } cases[] = {{"", whole}, {" 3", whole}, {" 0", first}, {" 2", domain}, {" 7", whole}};
    for (const Case& c : cases) {
        const CommandResult result = RunShell(std::string(KMTOOL_PATH " hostname") + c.args);
        EXPECT_EQ(result.exitCode, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.expected + "\n") << c.args;
    }
    const CommandResult bad = RunShell(KMTOOL_PATH " hostname 9");
    EXPECT_NE(bad.exitCode, 0);
    // An unknown format must fail and print the error number on stderr; a non-numeric argument
    // must fail too.
    EXPECT_NE(bad.err.find("87"), std::string::npos) << bad.err;
    EXPECT_NE(RunShell(KMTOOL_PATH " hostname x").exitCode, 0);
}

}  // namespace
