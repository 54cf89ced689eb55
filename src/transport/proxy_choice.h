// Which proxy, if any, carries a connection: pure text work on the browser's proxy list
// ("http=host:port;https=host:port", also space-separated, untyped or with a scheme)
// and its bypass list (hosts that need no proxy: "<local>", names, "*" patterns).
#pragma once

#include "base/cstring.h"

// True when the host (UTF-8 text) at the target port matches an entry of the bypass
// list, so the connection goes directly. Entries are separated by ";", "," or " ".
bool ProxyBypassMatches(const char* host, unsigned int port, const wchar_t* bypassList);

struct ProxyChoice {
    CString host;
    int port = 0;  // as written (0 when the entry names none); the caller checks 1..65535
};

// The proxy for a connection with (ssl) or without TLS: the "https=" or "http=" entry,
// else the "http=" entry, else the first untyped entry, else the whole list.
ProxyChoice ChooseProxy(const wchar_t* proxyList, bool ssl);
