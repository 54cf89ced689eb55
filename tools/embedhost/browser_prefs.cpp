/*
 * Serves a small preferences service behind the exported NS_GetServiceManager: the manager hands
 * out one Service for the matching contract string and interface ID, the Service hands out its one
 * root Branch, and the Branch answers string and integer lookups from the current page's
 * preference list. Every object shares one held-reference count through Counted, so AddRef and
 * Release pair up across manager, service and branch alike, and an extra Release is recorded
 * instead of letting the count go negative. Strings from GetCharPref are malloc copies, counted
 * until NS_Free takes them back. The three exported counters let a test check that a reader
 * released and freed exactly what it received.
 */
#include "browser_prefs.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "browser_log.h"
#include "browser_table.h"

namespace tb {

namespace {

// Statuses of the interfaces.
constexpr uint32_t kOk = 0;
constexpr uint32_t kNoInterface = 0x80004002u;
constexpr uint32_t kUnexpected = 0x8000FFFFu;
constexpr uint32_t kFailure = 0x80004005u;

// Equality is a byte-for-byte memcmp, so the struct's layout decides what counts as equal: a
// uint32, two uint16 and eight bytes, 16 bytes with no padding between them.
struct Iid {
    uint32_t a;
    uint16_t b, c;
    uint8_t d[8];
    bool operator==(const Iid& other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};

// {decb9cc7-c08f-4ea5-be91-a8fc637ce2d2}, the preferences service.
const Iid kPreferencesIid = {0xdecb9cc7u, 0xc08f, 0x4ea5, {0xbe, 0x91, 0xa8, 0xfc, 0x63, 0x7c, 0xe2, 0xd2}};
const char kPreferencesContract[] = "@mozilla.org/preferences-service;1";

// Shared by every Counted object: one total of references handed out minus references released,
// not a count per object.
int s_held = 0;
// Strings handed out by GetCharPref that have not yet come back through NS_Free.
int s_strings = 0;
int s_overReleases = 0;

// One object of each kind for the process; only the counts matter.
class Counted {
public:
    // Default answer for any interface query: the out pointer is cleared and kNoInterface
    // returned, since none of the classes below override it.
    virtual uint32_t QueryInterface(const Iid&, void** result)
    {
        *result = nullptr;
        return kNoInterface;
    }
    // The return value is always 1 whatever is held; only the shared total changes.
    virtual uint32_t AddRef()
    {
        ++s_held;
        return 1;
    }
    virtual uint32_t Release()
    {
        // A Release with nothing held anywhere is counted and logged rather than taking s_held
        // below zero; because the count is shared, it cannot tell which object was released twice.
        if (s_held == 0) {
            ++s_overReleases;
            Say("XPCOM Release of an object not held");
            return 0;
        }
        --s_held;
        return 0;
    }
};

// Linear search by exact name in the current page's preferences; nullptr when no page is
// configured, the name is null, or nothing matches.
const Preference* Find(const char* name)
{
    const Page* page = Browser::instance().page();
    if (!page || !name)
        return nullptr;
    for (const Preference& preference : page->preferences) {
        if (preference.name == name)
            return &preference;
    }
    return nullptr;
}

class Branch : public Counted {
public:
    // The root and type queries and every setter fail, so the branch is read-only and only string
    // and integer lookups can succeed.
    virtual uint32_t GetRoot(char**) { return kFailure; }
    virtual uint32_t GetPrefType(const char*, int32_t*) { return kFailure; }
    virtual uint32_t GetBoolPref(const char*, bool*) { return kFailure; }
    virtual uint32_t SetBoolPref(const char*, bool) { return kFailure; }
    virtual uint32_t GetCharPref(const char* name, char** value)
    {
        const Preference* preference = Find(name);
        // The log says absent both when the name is missing and when it names an integer
        // preference, the same cases the check below rejects.
        Say("XPCOM GetCharPref %s%s", name ? name : "(null)", preference && !preference->isInteger ? "" : " absent");
        if (!preference || preference->isInteger || !value)
            return kUnexpected;
        *value = static_cast<char*>(std::malloc(preference->text.size() + 1));
        if (!*value)
            return kFailure;
        std::memcpy(*value, preference->text.c_str(), preference->text.size() + 1);
        ++s_strings;
        return kOk;
    }
    virtual uint32_t SetCharPref(const char*, const char*) { return kFailure; }
    virtual uint32_t GetIntPref(const char* name, int32_t* value)
    {
        const Preference* preference = Find(name);
        Say("XPCOM GetIntPref %s%s", name ? name : "(null)", preference && preference->isInteger ? "" : " absent");
        // A string preference of the requested name is treated as absent here, just as an integer
        // one is in GetCharPref.
        if (!preference || !preference->isInteger || !value)
            return kUnexpected;
        *value = preference->integer;
        return kOk;
    }
    virtual uint32_t SetIntPref(const char*, int32_t) { return kFailure; }
};

class Service : public Counted {
public:
    virtual uint32_t ReadUserPrefs(void*) { return kFailure; }
    virtual uint32_t ResetPrefs() { return kFailure; }
    virtual uint32_t ResetUserPrefs() { return kFailure; }
    virtual uint32_t SavePrefFile(void*) { return kFailure; }
    virtual uint32_t GetBranch(const char* root, Branch** branch)
    {
        Say("XPCOM GetBranch %s", root ? root : "(root)");
        // An empty root is treated like a null one and gets the root branch; any non-empty prefix
        // fails.
        if (root && *root)
            return kFailure;  // only the root branch is served
        // The same m_branch is returned every time, with one added reference per call that the
        // reader must release.
        m_branch.AddRef();
        *branch = &m_branch;
        return kOk;
    }
    virtual uint32_t GetDefaultBranch(const char*, Branch**) { return kFailure; }

private:
    Branch m_branch;
};

class Manager : public Counted {
public:
    virtual uint32_t GetService(const Iid&, const Iid&, void** result)
    {
        *result = nullptr;
        return kFailure;
    }
    virtual uint32_t GetServiceByContractID(const char* contract, const Iid& iid, void** result)
    {
        Say("XPCOM GetServiceByContractID %s", contract ? contract : "(null)");
        *result = nullptr;
        // Both the contract string and the interface ID must match; GetService by ID alone always
        // fails, so a reader has to ask by contract.
        if (!contract || std::strcmp(contract, kPreferencesContract) != 0 || !(iid == kPreferencesIid))
            return kNoInterface;
        // The same embedded Service each time, with one added reference per call.
        m_service.AddRef();
        *result = &m_service;
        return kOk;
    }
    virtual uint32_t IsServiceInstantiated(const Iid&, const Iid&, bool*) { return kFailure; }
    virtual uint32_t IsServiceInstantiatedByContractID(const char*, const Iid&, bool*) { return kFailure; }

private:
    Service m_service;
};

// One manager holding one service holding one branch, all living for the whole process, so Release
// only adjusts the count and never frees anything.
Manager s_manager;

}  // namespace

int PreferenceReferencesHeld()
{
    return s_held;
}

int PreferenceStringsHeld()
{
    return s_strings;
}

int PreferenceOverReleases()
{
    return s_overReleases;
}

}  // namespace tb

extern "C" uint32_t NS_GetServiceManager(void** result)
{
    tb::Say("XPCOM NS_GetServiceManager");
    if (!result)
        return tb::kFailure;
    // The manager's reference counts toward s_held like the others', so the reader must release it
    // too.
    tb::s_manager.AddRef();
    *result = &tb::s_manager;
    return tb::kOk;
}

extern "C" void NS_Free(void* block)
{
    tb::Say("XPCOM NS_Free");
    if (!block)
        return;
    // Any non-null block is taken to be a GetCharPref string: the string count drops and the block
    // goes to std::free, matching the malloc there.
    --tb::s_strings;
    std::free(block);
}
