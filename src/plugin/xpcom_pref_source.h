// The default preference source: the browser's preferences service, reached through the
// service manager that the browser's process exports as NS_GetServiceManager. Without that
// symbol every read fails with kPrefServiceMissing.
#pragma once

#include "plugin/pref_source.h"

// The status of a read when the process exports no service manager (the interfaces'
// "not available").
constexpr uint32_t kPrefServiceMissing = 0x80040111u;

class XpcomPrefSource : public IPrefSource {
public:
    // Finds a symbol of the process by name (dlsym on the whole process by default).
    using Lookup = void* (*)(const char* name);
    explicit XpcomPrefSource(Lookup lookup = nullptr);

    uint32_t getInt(const char* name, int* value) override;
    uint32_t getString(const char* name, std::string* value) override;

private:
    Lookup m_lookup;
};
