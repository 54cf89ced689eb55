// The proxy's reply to a CONNECT request, read byte by byte up to its first empty
// line: the status, whether Basic authentication is offered, the collected challenge
// lines and the declared body length. The proxy is outside input, so every line, the
// whole header and the number of lines are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first reply collects the challenge; the replies to authenticated requests
// read the body length instead.
enum class HttpConnectReplyKind { First, Authenticated };

struct HttpConnectReplyLimits {
    size_t maxLineBytes = 8 * 1024;
    size_t maxHeaderBytes = 64 * 1024;
    size_t maxLines = 128;
};

class HttpConnectReplyParser {
public:
    enum class State {
        Reading,   // the empty line has not come yet
        Complete,  // the empty line ended the reply
        TooLarge,  // a limit was passed: the reply counts as one without status
    };

    explicit HttpConnectReplyParser(HttpConnectReplyKind kind, HttpConnectReplyLimits limits = {});

    // Takes the next byte. Once the state is no longer Reading further bytes are not
    // taken (they belong to the tunnel or to a body).
    State Feed(unsigned char byte);
    // Feeds bytes until the state leaves Reading; returns how many were taken.
    size_t Feed(const void* data, size_t length);

    State GetState() const { return m_state; }
    // The last status line's number; 0 unless the reply is complete.
    int Status() const;
    bool BasicOffered() const { return m_bBasicOffered; }
    // The challenge lines in their own case, joined without a separator.
    const std::wstring& Challenge() const { return m_challenge; }
    // The last declared body length (0 when none, not a number or negative).
    uint64_t ContentLength() const { return m_contentLength; }

private:
    void HandleLine();

    HttpConnectReplyKind m_kind;
    HttpConnectReplyLimits m_limits;
    State m_state = State::Reading;
    std::string m_line;
    size_t m_headerBytes = 0;
    size_t m_lines = 0;
    int m_status = 0;
    bool m_bBasicOffered = false;
    std::wstring m_challenge;
    uint64_t m_contentLength = 0;
};
