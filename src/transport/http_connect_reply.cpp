/*
 * Turns the proxy's reply bytes into a status, a challenge and a body length, one byte at a time.
 * Feed gathers a line without its carriage returns, checks the byte, line and line-count limits,
 * and hands each finished non-empty line to HandleLine. HandleLine picks out the status line and,
 * depending on the reply kind, the Proxy-Authenticate or Content-Length lines. After the first
 * empty line Feed takes no more bytes.
 */
#include "transport/http_connect_reply.h"

#include <climits>
#include <string_view>

#include "base/utf8_text.h"

namespace {

// Only A to Z are folded, so header names compare without case while every other character stays
// as it was.
std::wstring AsciiLower(std::wstring text)
{
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix)
{
    // compare clamps to the text's length, so a text shorter than the prefix never matches.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The decimal number at the start of text as the C library's atoi reads it (leading
// white space, a sign, digits), saturated instead of overflowing; 0 when none.
long long LeadingDecimal(std::wstring_view text, long long limit)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const long long digit = text[i] - L'0';
        // Saturates before multiplying: with limit 100 and value 10, digit 5 meets 10 > (100 - 5)
        // / 10 = 9, so value becomes 100 and stays there for every later digit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

HttpConnectReplyParser::HttpConnectReplyParser(HttpConnectReplyKind kind, HttpConnectReplyLimits limits)
    : m_kind(kind), m_limits(limits)
{
}

HttpConnectReplyParser::State HttpConnectReplyParser::Feed(unsigned char byte)
{
    if (m_state != State::Reading)
        return m_state;
    // Every byte counts toward the header limit, including carriage returns and the final line
    // feed.
    if (++m_headerBytes > m_limits.maxHeaderBytes) {
        m_state = State::TooLarge;
        return m_state;
    }
    if (byte == '\r')
        return m_state;  // carriage returns are dropped wherever they occur
    if (byte != '\n') {
        if (m_line.size() >= m_limits.maxLineBytes)
            m_state = State::TooLarge;
        else
            m_line.push_back(static_cast<char>(byte));
        return m_state;
    }
    // A line feed with nothing gathered is the blank line, so a CR LF straight after a header line
    // completes the reply; the blank line is not counted against maxLines.
    if (m_line.empty()) {
        m_state = State::Complete;
        return m_state;
    }
    if (++m_lines > m_limits.maxLines) {
        m_state = State::TooLarge;
        return m_state;
    }
    HandleLine();
    m_line.clear();
    return m_state;
}

size_t HttpConnectReplyParser::Feed(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t taken = 0;
    while (taken < length && m_state == State::Reading)
        Feed(bytes[taken++]);
    return taken;
}

int HttpConnectReplyParser::Status() const
{
    return m_state == State::Complete ? m_status : 0;
}

void HttpConnectReplyParser::HandleLine()
{
    const std::wstring line = km::DecodeUtf8(m_line);
    const std::wstring lower = AsciiLower(line);
    if (StartsWith(lower, L"http/")) {
        // The number after "HTTP/x.y ": a line too short to hold one gives 0.
        m_status = lower.size() < 10 ? 0 : static_cast<int>(LeadingDecimal(std::wstring_view(lower).substr(9), INT_MAX));
        return;
    }
    if (m_kind == HttpConnectReplyKind::First && StartsWith(lower, L"proxy-authenticate: ")) {
        // The whole line is appended, header name included; the search for " basic" runs on the
        // lowercase copy, so the word in any case counts wherever it follows a space.
        m_challenge += line;
        if (lower.find(L" basic") != std::wstring::npos)
            m_bBasicOffered = true;
        return;
    }
    static constexpr std::wstring_view kContentLength = L"content-length: ";
    if (m_kind == HttpConnectReplyKind::Authenticated && StartsWith(lower, kContentLength)) {
        const long long length = LeadingDecimal(std::wstring_view(lower).substr(kContentLength.size()), LLONG_MAX);
        // A negative or absent number leaves 0.
        m_contentLength = length > 0 ? static_cast<uint64_t>(length) : 0;
    }
}
