// The browser's preferences service, bound from the published descriptions of its
// interfaces: the service manager, the preferences service and a preference branch, each
// a plain C++ interface whose methods sit in its virtual table in the order below and
// answer a 32-bit status (0 success), and the allocator that frees the strings they hand
// out (NS_Free). Unverified: no browser on the build machine exports NS_GetServiceManager,
// so only the test browser's implementation of the same layout has been met.
#include "plugin/xpcom_pref_source.h"

#include <dlfcn.h>

#include <cstdint>

// The interfaces have external linkage on purpose: in an anonymous namespace the optimiser
// sees every class of the program that could derive from them, finds none (the objects are
// the browser's), and turns each call into a pure virtual call that aborts the browser.
namespace km_xpcom {

using Result = uint32_t;

struct InterfaceId {
    uint32_t m0;
    uint16_t m1;
    uint16_t m2;
    uint8_t m3[8];
};

// The preferences service's interface id.
constexpr InterfaceId kPrefServiceId = {0xdecb9cc7, 0xc08f, 0x4ea5, {0xbe, 0x91, 0xa8, 0xfc, 0x63, 0x7c, 0xe2, 0xd2}};
constexpr const char* kPrefServiceContract = "@mozilla.org/preferences-service;1";

class Supports {
public:
    virtual Result QueryInterface(const InterfaceId& id, void** result) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

class ServiceManager : public Supports {
public:
    virtual Result GetService(const InterfaceId& classId, const InterfaceId& id, void** result) = 0;
    virtual Result GetServiceByContractID(const char* contract, const InterfaceId& id, void** result) = 0;
    virtual Result IsServiceInstantiated(const InterfaceId& classId, const InterfaceId& id, bool* result) = 0;
    virtual Result IsServiceInstantiatedByContractID(const char* contract, const InterfaceId& id, bool* result) = 0;
};

class PrefBranch : public Supports {
public:
    virtual Result GetRoot(char** root) = 0;
    virtual Result GetPrefType(const char* name, int32_t* type) = 0;
    virtual Result GetBoolPref(const char* name, bool* value) = 0;
    virtual Result SetBoolPref(const char* name, bool value) = 0;
    virtual Result GetCharPref(const char* name, char** value) = 0;
    virtual Result SetCharPref(const char* name, const char* value) = 0;
    virtual Result GetIntPref(const char* name, int32_t* value) = 0;
    virtual Result SetIntPref(const char* name, int32_t value) = 0;
};

class PrefService : public Supports {
public:
    virtual Result ReadUserPrefs(void* file) = 0;
    virtual Result ResetPrefs() = 0;
    virtual Result ResetUserPrefs() = 0;
    virtual Result SavePrefFile(void* file) = 0;
    virtual Result GetBranch(const char* root, PrefBranch** branch) = 0;
    virtual Result GetDefaultBranch(const char* root, PrefBranch** branch) = 0;
};

using GetServiceManagerFunction = Result (*)(ServiceManager** result);
using FreeFunction = void (*)(void* block);

}  // namespace km_xpcom

namespace {

namespace xpcom = km_xpcom;

void* FindInProcess(const char* name)
{
    return dlsym(RTLD_DEFAULT, name);
}

// The objects are the browser's, of its own classes: the interfaces above only describe
// their tables, so the run-time type check of virtual calls does not apply to them.
#define KM_BROWSER_OBJECT_CALLS __attribute__((no_sanitize("vptr")))

// Runs read on the root branch: service manager, preferences service, branch, each
// released in reverse order. The status of the last step made.
template <typename Read>
KM_BROWSER_OBJECT_CALLS uint32_t WithRootBranch(XpcomPrefSource::Lookup lookup, Read read)
{
    auto getServiceManager = reinterpret_cast<xpcom::GetServiceManagerFunction>(lookup("NS_GetServiceManager"));
    if (!getServiceManager)
        return kPrefServiceMissing;
    xpcom::ServiceManager* manager = nullptr;
    xpcom::Result status = getServiceManager(&manager);
    if (status != 0 || !manager)
        return status ? status : kPrefServiceMissing;
    xpcom::PrefService* service = nullptr;
    status = manager->GetServiceByContractID(xpcom::kPrefServiceContract, xpcom::kPrefServiceId,
                                             reinterpret_cast<void**>(&service));
    if (status == 0 && service) {
        xpcom::PrefBranch* branch = nullptr;
        status = service->GetBranch(nullptr, &branch);
        if (status == 0 && branch) {
            status = read(branch);
            branch->Release();
        } else if (status == 0) {
            status = kPrefServiceMissing;
        }
        service->Release();
    } else if (status == 0) {
        status = kPrefServiceMissing;
    }
    manager->Release();
    return status;
}

}  // namespace

XpcomPrefSource::XpcomPrefSource(Lookup lookup) : m_lookup(lookup ? lookup : FindInProcess)
{
}

uint32_t XpcomPrefSource::getInt(const char* name, int* value)
{
    return WithRootBranch(m_lookup, [&](xpcom::PrefBranch* branch) KM_BROWSER_OBJECT_CALLS {
        int32_t read = 0;
        const xpcom::Result status = branch->GetIntPref(name, &read);
        if (status == 0)
            *value = read;
        return status;
    });
}

uint32_t XpcomPrefSource::getString(const char* name, std::string* value)
{
    const auto freeBlock = reinterpret_cast<xpcom::FreeFunction>(m_lookup("NS_Free"));
    return WithRootBranch(m_lookup, [&](xpcom::PrefBranch* branch) KM_BROWSER_OBJECT_CALLS {
        char* read = nullptr;
        const xpcom::Result status = branch->GetCharPref(name, &read);
        if (status == 0 && read)
            *value = read;
        // The string is the browser's: only its allocator may free it (without one it stays).
        if (read && freeBlock)
            freeBlock(read);
        return status;
    });
}
