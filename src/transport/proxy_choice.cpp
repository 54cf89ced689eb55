/*
 * Decides from the browser's proxy and bypass text whether a connection goes direct and which
 * proxy host and port it uses. ProxyBypassMatches lowercases the host and each bypass entry, then
 * EntryMatches tries "<local>", exact names and star patterns through MatchesWildcard. ChooseProxy
 * picks an entry with FindTyped and FindUntyped, strips any scheme, and splits it at its colon.
 * All of it is string work with no shared state.
 */
#include "transport/proxy_choice.h"

#include "platform/text/number_text.h"

namespace {

bool StartsWith(const CString& text, const wchar_t* prefix)
{
    const CString head(prefix);
    return text.Left(head.GetLength()) == head;
}

bool EndsWith(const CString& text, const CString& tail)
{
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()) == tail;
}

// Drops everything up to and including the first "://".
CString WithoutScheme(const CString& text)
{
    const int scheme = text.Find(L"://");
    return scheme < 0 ? text : text.Mid(scheme + 3);
}

// A pattern with at least one "*": the text before the first star is a prefix of the
// host, each later segment is found in order, and the text after the last star is a
// suffix of the host (or, with ":port", the port must equal the target port).
bool MatchesWildcard(const CString& host, const CString& pattern, unsigned int port)
{
    const int firstStar = pattern.Find(L'*');
    if (firstStar > 0 && !StartsWith(host, pattern.Left(firstStar)))
        return false;
    // hostPos starts just past the matched prefix: for pattern "ab*cd*ef", "ab" must start the
    // host, "cd" is searched from host position 2, and "ef" must end the host.
    int patternPos = firstStar + 1;
    int hostPos = firstStar;
    for (int star = pattern.Find(L'*', patternPos); star >= 0; star = pattern.Find(L'*', patternPos)) {
        const CString segment = pattern.Mid(patternPos, star - patternPos);
        // An empty segment from two adjacent stars matches where the host position already is.
        const int found = segment.IsEmpty() ? hostPos : host.Find(segment, hostPos);
        if (found < 0)
            return false;
        patternPos = star + 1;
        hostPos = found + segment.GetLength();
    }
    if (patternPos >= pattern.GetLength())
        return true;
    const int colon = pattern.Find(L':', patternPos);
    if (colon < 0)
        return EndsWith(host, pattern.Mid(patternPos));
    // With ":port" in the tail the port must match first; "*:8080" leaves nothing before the
    // colon, so only the port is compared.
    if (_wtoi(pattern.Mid(colon + 1)) != static_cast<int>(port))
        return false;
    return colon == patternPos || EndsWith(host, pattern.Mid(patternPos, colon - patternPos));
}

bool EntryMatches(const CString& host, CString entry, unsigned int port)
{
    if (entry.CompareNoCase(L"<local>") == 0)
        return host.Find(L'.') < 0;
    if (entry.Find(L"://") >= 0) {
        // An entry with a scheme counts only when it begins with "http", which covers both http
        // and https.
        if (!StartsWith(entry, L"http"))
            return false;
        entry = WithoutScheme(entry);
    }
    if (entry.Find(L'*') < 0)
        return host == entry;
    return MatchesWildcard(host, entry, port);
}

// The rest of the first token that starts with prefix; false when none does.
bool FindTyped(const CString& list, const wchar_t* prefix, CString& entry)
{
    int position = 0;
    for (CString token = list.Tokenize(L"; ", position); !token.IsEmpty(); token = list.Tokenize(L"; ", position)) {
        if (StartsWith(token, prefix)) {
            entry = token.Mid(CString(prefix).GetLength());
            return true;
        }
    }
    return false;
}

bool FindUntyped(const CString& list, CString& entry)
{
    int position = 0;
    for (CString token = list.Tokenize(L"; ", position); !token.IsEmpty(); token = list.Tokenize(L"; ", position)) {
        if (token.Find(L'=') < 0) {
            entry = token;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ProxyBypassMatches(const char* host, unsigned int port, const wchar_t* bypassList)
{
    CString lowerHost(host ? host : "");
    lowerHost.MakeLower();
    const CString list(bypassList);
    int position = 0;
    // Both sides are lowercased, so the whole comparison ignores case.
    for (CString token = list.Tokenize(L";, ", position); !token.IsEmpty(); token = list.Tokenize(L";, ", position)) {
        token.MakeLower();
        if (EntryMatches(lowerHost, token, port))
            return true;
    }
    return false;
}

ProxyChoice ChooseProxy(const wchar_t* proxyList, bool ssl)
{
    const CString list(proxyList);
    CString entry;
    // For ssl the "https=" entry is preferred; without ssl the first two tries both look for
    // "http=".
    const bool scanned = FindTyped(list, ssl ? L"https=" : L"http=", entry) || FindTyped(list, L"http=", entry) ||
                         FindUntyped(list, entry);
    // With no usable entry the whole list is taken; an empty list ends with an empty host and port
    // 0.
    if (!scanned)
        entry = list;
    entry = WithoutScheme(entry);

    ProxyChoice choice;
    if (scanned) {
        int position = 0;
        choice.host = entry.Tokenize(L":", position);
        choice.port = _wtoi(entry.Tokenize(L":", position));
        return choice;
    }
    const int colon = entry.Find(L':');
    if (colon < 0) {
        // Text without a colon is read as a bare port number and leaves the host empty.
        choice.port = _wtoi(entry);
    } else {
        choice.host = entry.Left(colon);
        choice.port = _wtoi(entry.Mid(colon + 1));
    }
    return choice;
}
