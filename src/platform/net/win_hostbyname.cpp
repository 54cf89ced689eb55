// win_gethostbyname on getaddrinfo, which is safe while several threads look names
// up at once. Each thread gets its own hostent, valid until its next lookup.
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors/last_error.h"
#include "platform/net/win_socket.h"

namespace {

// Addresses beyond 16 are dropped; addressList has one slot more for the null that ends it.
constexpr int kMaxAddresses = 16;
constexpr size_t kNameSize = 256;

// Plain arrays only, so the per-thread record needs no destructor.
struct HostRecord {
    hostent entry;
    char name[kNameSize];
    // Only the terminating null: the hostent never lists aliases.
    char* aliases[1];
    in_addr addresses[kMaxAddresses];
    char* addressList[kMaxAddresses + 1];
};

thread_local HostRecord t_record;
// Kept outside t_record because the record is zeroed before the name is copied into it.
thread_local char t_localName[kNameSize];

// Maps getaddrinfo's codes, not errno; only EAI_SYSTEM carries its cause in errno, which errno2WSA
// then reads.
DWORD LookupError(int code)
{
    switch (code) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        return errno2WSA();
    default:
        return WSANO_RECOVERY;
    }
}

// Copies at most 255 characters plus the terminator, so a longer name is cut to fit the 256-byte
// field.
void CopyName(char* to, const char* from)
{
    const size_t length = strnlen(from, kNameSize - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

}  // namespace

extern "C" hostent* win_gethostbyname(const char* name)
{
    if (!name) {
        // gethostname leaves no terminator when it cuts a long name.
        if (gethostname(t_localName, kNameSize - 1) != 0) {
            SetLastError(errno2WSA());
            return nullptr;
        }
        t_localName[kNameSize - 1] = '\0';
        name = t_localName;
    }

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(name, nullptr, &hints, &found);
    if (code != 0) {
        SetLastError(LookupError(code));
        return nullptr;
    }

    HostRecord& record = t_record;
    record = HostRecord{};
    // AI_CANONNAME puts the canonical name on the first result only; without one the name asked
    // for is used.
    CopyName(record.name, found->ai_canonname ? found->ai_canonname : name);
    int count = 0;
    for (const addrinfo* at = found; at && count < kMaxAddresses; at = at->ai_next) {
        if (at->ai_family != AF_INET || at->ai_addrlen < sizeof(sockaddr_in))
            continue;
        sockaddr_in address;
        std::memcpy(&address, at->ai_addr, sizeof address);
        record.addresses[count] = address.sin_addr;
        // Each list entry points into the same thread's record, so the hostent refers to nothing
        // getaddrinfo owns and freeaddrinfo can follow.
        record.addressList[count] = reinterpret_cast<char*>(&record.addresses[count]);
        ++count;
    }
    freeaddrinfo(found);
    if (count == 0) {
        SetLastError(WSANO_DATA);
        return nullptr;
    }
    record.aliases[0] = nullptr;
    record.addressList[count] = nullptr;
    record.entry.h_name = record.name;
    record.entry.h_aliases = record.aliases;
    record.entry.h_addrtype = AF_INET;
    record.entry.h_length = sizeof(in_addr);
    record.entry.h_addr_list = record.addressList;
    return &record.entry;
}
