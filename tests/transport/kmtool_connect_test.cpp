// kmtool connect against the Python test host (the whole sequence: pinned SSL, raw-SSL
// request, SETCID) and against openssl s_server, directly and through tinyproxy with the
// credentials from the environment; its option checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/run_command.h"
#include "ssl_test_support.h"
#include "testhost_fixture.h"
#include "tinyproxy_fixture.h"
#include "transport/http_connect_request.h"

using transport_test::operator+;

namespace {

// Runs the kmtool binary's connect command through the shell. Environment assignments are placed
// in front of it, so they apply to that one run only.
CommandResult Kmtool(const std::string& arguments, const std::string& environment = std::string())
{
    return RunShell(environment + " " + ShellQuote(KMTOOL_PATH) + " connect " + arguments);
}

// The DER bytes of a hex certificate in a file of the certificate folder.
std::string DerFile(const std::wstring& hex, const std::string& name)
{
    // Turns each pair of hex digits into one byte of the file. An odd last digit is dropped, and
    // the file's path is returned for use after "@".
    const std::filesystem::path path = ssl_test::Certificates::Get().dir / name;
    std::ofstream file(path, std::ios::binary);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        file.put(static_cast<char>(std::stoi(ssl_test::Utf8(CString(hex.substr(i, 2).c_str())), nullptr, 16)));
    return path.string();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// The host is started with a known session id, and kmtool is given the same id with the host's
// pinned certificate, a raw-SSL request, takeover 1 and cid 7. The host's events must show a
// matching sid, a resumed raw-SSL session and SETCID 7. The id must not appear in either of
// kmtool's output streams.
TEST(KmtoolConnect, RunsTheSequenceAgainstTheTestHostWithoutPrintingTheSessionId)
{
    const std::string sid = "S3cretSessionId42";
    transport_test::TestHost host({"--session-id", sid});
    ASSERT_GT(host.port(), 0);
    const CommandResult run = Kmtool("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert " +
                                     host.cert() + " --rawssl 1 --sid " + sid + " --takeover 1 --mm-cid 7");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The direct connection prints the host and port, then "Connected." on the next line.
    EXPECT_TRUE(Has(run.out, "127.0.0.1, port: " + std::to_string(host.port()) + "\nConnected.\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "Host SSL certificate verified.\n"));
    EXPECT_TRUE(Has(run.out, "ssl: subject testhost\n"));
    EXPECT_TRUE(run.out.ends_with("connected\n")) << run.out;
    // Stdout and stderr are joined so the session id is looked for in both.
    EXPECT_FALSE(Has(run.out + run.err, sid));
    EXPECT_EQ(host.Event("RAWSSLREQ"), "1 sid=match");
    EXPECT_EQ(host.Event("RAWSSL"), "1 resumed=yes");
    EXPECT_EQ(host.Event("SETCID"), "1 7");
}

TEST(KmtoolConnect, AnotherPinnedCertificateFails)
{
    ASSERT_TRUE(ssl_test::Certificates::Get().ok);
    transport_test::TestHost host({});
    ASSERT_GT(host.port(), 0);
    // "@" makes kmtool read the pinned certificate from a DER file, here one that doesn't match
    // the host's certificate.
    const CommandResult run = Kmtool("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert @" +
                                     ShellQuote(DerFile(ssl_test::Certificates::Get().otherHex, "other.der")));
    // A pin mismatch is a connect failure with exit code 1, unlike the option errors, which give
    // 2.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Error negotiating SSL connection.")) << run.out;
    EXPECT_TRUE(Has(run.err, "kmtool: connect failed: ")) << run.err;
    EXPECT_FALSE(Has(run.out, "connected\n"));
}

// Connects to an openssl s_server through tinyproxy, with the proxy user and password given only
// as environment variables. The line sent must come back reversed.
TEST(KmtoolConnect, SendsALineThroughTinyproxyWithCredentialsFromTheEnvironment)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    const ssl_test::Certificates& certificates = ssl_test::Certificates::Get();
    ASSERT_TRUE(certificates.ok);
    ssl_test::OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "s3cret-pw", server.Port()));
    const std::string proxy = "127.0.0.1:" + std::to_string(tinyproxy.Port());
    const std::string kmcert = ssl_test::Utf8(CString(certificates.hostHex.c_str()));

    const CommandResult run =
        Kmtool("--host localhost --port " + std::to_string(server.Port()) + " --kmcert " + kmcert + " --proxy " +
                   ShellQuote("http=" + proxy + ";https=" + proxy) + " --send " + ShellQuote("hello there"),
               "KMTOOL_PROXY_USER=user KMTOOL_PROXY_PASSWORD=s3cret-pw");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << tinyproxy.Log();
    EXPECT_TRUE(Has(run.out, "via proxy 127.0.0.1")) << run.out;
    EXPECT_TRUE(Has(run.out, "connected\nreceived: ereht olleh\n")) << run.out;
    // Tinyproxy must see at least two requests for this authenticated run.
    EXPECT_GE(tinyproxy.Requests(), 2);
    const std::string all = run.out + run.err;
    // The password, its Basic token and even the header name must stay out of stdout and stderr.
    EXPECT_FALSE(Has(all, "s3cret-pw"));
    EXPECT_FALSE(Has(all, MakeBasicProxyToken("user", "s3cret-pw")));
    EXPECT_FALSE(Has(all, "Proxy-Authorization"));
}

TEST(KmtoolConnect, BypassedHostAndNoProxyConnectDirectly)
{
    if (!TinyproxyProcess::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    const ssl_test::Certificates& certificates = ssl_test::Certificates::Get();
    ASSERT_TRUE(certificates.ok);
    ssl_test::OpenSslServer server;
    ASSERT_TRUE(server.Start({}));
    TinyproxyProcess tinyproxy;
    ASSERT_TRUE(tinyproxy.Start("user", "password", server.Port()));
    const std::string proxy = "127.0.0.1:" + std::to_string(tinyproxy.Port());
    const std::string base = "--host 127.0.0.1 --port " + std::to_string(server.Port()) + " --kmcert " +
                             ssl_test::Utf8(CString(certificates.hostHex.c_str())) + " --send abc";
    // The first run has no proxy at all; the second names a proxy but bypasses the target host.
    // Both must print the direct target line and get "abc" back reversed.
    for (const std::string& extra : {std::string(), " --proxy " + ShellQuote("https=" + proxy) + " --bypass 127.0.0.1"}) {
        const CommandResult run = Kmtool(base + extra);
        ASSERT_EQ(run.exitCode, 0) << extra << run.out << run.err;
        EXPECT_TRUE(Has(run.out, "127.0.0.1, port: " + std::to_string(server.Port()) + "\n")) << run.out;
        EXPECT_TRUE(Has(run.out, "received: cba\n")) << run.out;
        EXPECT_FALSE(Has(run.out, "via proxy"));
    }
    // Across both runs tinyproxy must have seen no request.
    EXPECT_EQ(tinyproxy.Requests(), 0);
}

TEST(KmtoolConnect, RefusesBadOptions)
{
    // Each set lacks a required option or a port value, gives a malformed or out-of-range value or
    // a missing certificate file, sends an empty line, or passes --password.
    const char* const cases[] = {
        "--host 127.0.0.1",
        "--port 443",
        "--host 127.0.0.1 --port 70000",
        "--host 127.0.0.1 --port 44x",
        "--host 'bad host' --port 443",
        "--host 127.0.0.1 --port 443 --kmcert zz",
        "--host 127.0.0.1 --port 443 --kmcert @/nonexistent.der",
        "--host 127.0.0.1 --port 443 --sslok 2",
        "--host 127.0.0.1 --port 443 --rawssl yes",
        "--host 127.0.0.1 --port 443 --mm-cid -1",
        "--host 127.0.0.1 --port 443 --send ''",
        "--host 127.0.0.1 --port 443 --password x",
        "--host 127.0.0.1 --port",
    };
    for (const char* arguments : cases) {
        const CommandResult run = Kmtool(arguments);
        // Every bad option set must end with exit code 2 and a message starting with "kmtool: " on
        // stderr.
        EXPECT_EQ(run.exitCode, 2) << arguments << "\n" << run.out << run.err;
        EXPECT_TRUE(Has(run.err, "kmtool: ")) << arguments;
    }
}

// Without SSL the warning is printed and no raw-SSL request is made, even when asked for.
TEST(KmtoolConnect, PlainConnectionMakesNoRawSslRequest)
{
    transport_test::TestHost host({"--plain"});
    ASSERT_GT(host.port(), 0);
    const CommandResult run =
        Kmtool("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --sslok 0 --rawssl 1 --sid x --takeover 2 --mm-cid 9");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "WARNING! Using unencrypted connection! WARNING!\n")) << run.out;
    EXPECT_FALSE(Has(run.out, "ssl: "));
    // Without SSL no "ssl: " line is printed, but SETCID still carries cid 9.
    EXPECT_EQ(host.Event("SETCID"), "1 9");
}

TEST(KmtoolConnect, DirectPathStepsAreShown)
{
    // The host plays the scripted steps in order, and the test expects kmtool to print its
    // listening address, its direct connect and the resulting TCP address.
    transport_test::TestHost host({"--step", "OPTIONS", "--step", "METHOD XTCPv1", "--step", "OK", "--step",
                                   "TRYLISTEN timeout=1 noconnect", "--step", "TCPCONN listen timeout=5"});
    ASSERT_GT(host.port(), 0);
    const CommandResult run =
        Kmtool("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert " + host.cert() +
               " --rawssl 1 --sid s --natudp 1 --takeover 0 --mm-host 127.0.0.1 --mm-port 9 --mm-sid "
               "00112233445566778899AABBCCDDEEFF --mm-cid 3");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Listening to direct connection on 127.0.0.1:")) << run.out;
    EXPECT_TRUE(Has(run.out, "Connecting directly to 127.0.0.1:")) << run.out;
    EXPECT_TRUE(Has(run.out, "address: TCP 127.0.0.1:")) << run.out;
    // With a short wait no SETCID event must be seen in this run.
    EXPECT_EQ(host.Event("SETCID", 300), "");
}


// A takeover by hand: the session's connection moves from the relay to a direct one, and
// the line sent afterwards is answered over it.
TEST(KmtoolConnect, TakeoverMovesTheConnectionAndItKeepsWorking)
{
    // The echo host runs a script that opens a TCP connection. With takeover 2 the session moves
    // to cid 3, and the host records the old link ending with close_notify. The line sent
    // afterwards is echoed over the new connection.
    transport_test::TestHost host(std::vector<std::string>{"--echo"} + transport_test::Script({"TCPCONN listen timeout=5"}));
    ASSERT_GT(host.port(), 0);
    const CommandResult run =
        Kmtool("--host 127.0.0.1 --port " + std::to_string(host.port()) + " --kmcert " + host.cert() +
               " --rawssl 1 --sid s --natudp 1 --takeover 2 --mm-host 127.0.0.1 --mm-port 9 --mm-sid "
               "00112233445566778899AABBCCDDEEFF --mm-cid 3 --send hello");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "connected\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "Handoff connection active (")) << run.out;
    // The echoed line is printed only after the takeover attempt has ended, so it really came over
    // the new connection.
    EXPECT_TRUE(Has(run.out, "takeover attempt ended\nreceived: hello\n")) << run.out;
    EXPECT_EQ(host.Event("SWITCHED"), "1 to=3 end=close_notify");
    EXPECT_EQ(host.Event("LINE"), "1 'hello'");
}
