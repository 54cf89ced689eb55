/*
 * Table-driven checks of HttpConnectReplyParser: each case feeds a whole reply in one call and
 * compares the parser's state, status, Basic flag, challenge text and content length. Further
 * tests check that the configurable limits end oversized replies and that Feed consumes nothing
 * past the empty line.
 */
#include <gtest/gtest.h>

#include <string>

#include "transport/http_connect_reply.h"

namespace {

using State = HttpConnectReplyParser::State;

struct ReplyCase {
    const char* name;
    HttpConnectReplyKind kind;
    std::string bytes;
    State state;
    int status;
    bool basic;
    std::wstring challenge;
    uint64_t contentLength;
};

}  // namespace

TEST(HttpConnectReply, ReadsStatusChallengeAndLength)
{
    const auto first = HttpConnectReplyKind::First;
    const auto authenticated = HttpConnectReplyKind::Authenticated;
    // Challenges are kept only for First replies and Content-Length only for Authenticated ones. A
    // status needs a complete reply and at least ten characters: "HTTP/1.0 2" gives 2. Carriage
    // returns are dropped anywhere, so "2\r00" reads 200; the last status line wins; oversized
    // numbers saturate at 2147483647 and 9223372036854775807.
    const ReplyCase cases[] = {
        {"tunnel", first, "HTTP/1.0 200 Connection established\r\nProxy-agent: x\r\n\r\n", State::Complete, 200, false, L"", 0},
        {"any case, LF only", first, "hTtP/1.1 200 OK\nX: y\n\n", State::Complete, 200, false, L"", 0},
        {"status line too short", first, "HTTP/1.0\r\n\r\n", State::Complete, 0, false, L"", 0},
        {"ten characters", first, "HTTP/1.0 2\r\n\r\n", State::Complete, 2, false, L"", 0},
        {"no number", first, "HTTP/1.0 OK\r\n\r\n", State::Complete, 0, false, L"", 0},
        {"later status wins", first, "HTTP/1.1 100 Continue\r\nHTTP/1.1 407 Auth\r\n\r\n", State::Complete, 407, false, L"", 0},
        {"huge status saturates", first, "HTTP/1.0 99999999999999999999\r\n\r\n", State::Complete, 2147483647, false, L"", 0},
        {"basic offered", first,
         "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n"
         "PROXY-AUTHENTICATE: Basic realm=\"p\"\r\n\r\n",
         State::Complete, 407, true, L"Proxy-Authenticate: NTLMPROXY-AUTHENTICATE: Basic realm=\"p\"", 0},
        {"scheme must follow a space", first, "HTTP/1.0 407 A\r\nProxy-Authenticate: xbasic\r\n\r\n", State::Complete, 407,
         false, L"Proxy-Authenticate: xbasic", 0},
        {"carriage returns dropped anywhere", first, "HT\rTP/1.0 2\r00\r\n\r\n", State::Complete, 200, false, L"", 0},
        {"no length in the first reply", first, "HTTP/1.0 407 A\r\nContent-Length: 10\r\n\r\n", State::Complete, 407, false, L"", 0},
        {"challenge ignored later", authenticated, "HTTP/1.0 407 A\r\nProxy-Authenticate: Basic x\r\n\r\n",
         State::Complete, 407, false, L"", 0},
        {"body length", authenticated, "HTTP/1.0 407 A\r\ncontent-length: 1234\r\n\r\nbody", State::Complete, 407, false, L"", 1234},
        {"length not a number", authenticated, "HTTP/1.0 407 A\r\nContent-Length: abc\r\n\r\n", State::Complete, 407, false, L"", 0},
        {"negative length", authenticated, "HTTP/1.0 407 A\r\nContent-Length: -5\r\n\r\n", State::Complete, 407, false, L"", 0},
        {"length saturates", authenticated, "HTTP/1.0 407 A\r\nContent-Length: 999999999999999999999999\r\n\r\n",
         State::Complete, 407, false, L"", 9223372036854775807ull},
        {"cut short has no status", first, "HTTP/1.0 200 OK\r\n", State::Reading, 0, false, L"", 0},
        {"empty", first, "", State::Reading, 0, false, L"", 0},
        {"line too long", first, "HTTP/1.0 200 OK\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", State::TooLarge, 0, false, L"", 0},
    };
    for (const ReplyCase& c : cases) {
        HttpConnectReplyParser parser(c.kind);
        parser.Feed(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(parser.GetState(), c.state) << c.name;
        EXPECT_EQ(parser.Status(), c.status) << c.name;
        EXPECT_EQ(parser.BasicOffered(), c.basic) << c.name;
        EXPECT_EQ(parser.Challenge(), c.challenge) << c.name;
        EXPECT_EQ(parser.ContentLength(), c.contentLength) << c.name;
    }
}

TEST(HttpConnectReply, LimitsEndHostileReplies)
{
    // 200 short lines exceed the default line count, so the reply is TooLarge and its status is
    // discarded.
    std::string manyLines = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 200; ++i)
        manyLines += "X: y\r\n";
    manyLines += "\r\n";
    HttpConnectReplyParser lines(HttpConnectReplyKind::First);
    lines.Feed(manyLines.data(), manyLines.size());
    EXPECT_EQ(lines.GetState(), State::TooLarge);
    EXPECT_EQ(lines.Status(), 0);

    // Many short lines that stay under the line count still meet the header bound.
    const HttpConnectReplyLimits limits{100, 300, 1000};
    std::string longHeader = "HTTP/1.0 200 OK\r\n";
    while (longHeader.size() < 400)
        longHeader += "Proxy-Authenticate: Basic\r\n";
    longHeader += "\r\n";
    HttpConnectReplyParser header(HttpConnectReplyKind::First, limits);
    const size_t taken = header.Feed(longHeader.data(), longHeader.size());
    EXPECT_EQ(header.GetState(), State::TooLarge);
    // 301 is one byte past the 300 in the limits: Feed stops consuming at the byte that made the
    // reply TooLarge, and the kept challenge stays within 300 characters.
    EXPECT_EQ(taken, 301u);
    EXPECT_LE(header.Challenge().size(), 300u);
}

TEST(HttpConnectReply, StopsAtTheEmptyLine)
{
    // What follows the reply belongs to the tunnel and must not be taken.
    const std::string bytes = "HTTP/1.0 200 OK\r\n\r\n\x16\x03\x01";
    HttpConnectReplyParser parser(HttpConnectReplyKind::First);
    // Feed returns the count it consumed, here all but the three bytes after the empty line; a
    // further single byte leaves the state Complete.
    EXPECT_EQ(parser.Feed(bytes.data(), bytes.size()), bytes.size() - 3);
    EXPECT_EQ(parser.Feed(static_cast<unsigned char>('x')), State::Complete);
    EXPECT_EQ(parser.Status(), 200);
}
