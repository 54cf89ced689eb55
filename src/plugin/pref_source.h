// Where the instances read the browser's preferences from. The default source goes to
// the browser's preferences service (xpcom_pref_source.h); tests install their own.
// Browser's main thread.
#pragma once

#include <cstdint>
#include <string>

class IPrefSource {
public:
    virtual ~IPrefSource() = default;
    // Each answers 0 and writes the value, or the failed step's non-zero status and
    // leaves the value as it was. Strings are the browser's bytes (UTF-8).
    virtual uint32_t getInt(const char* name, int* value) = 0;
    virtual uint32_t getString(const char* name, std::string* value) = 0;
};

// The installed source, else the default one.
IPrefSource& GetPrefSource();
// Installs a source (not owned); null brings the default back.
void SetPrefSource(IPrefSource* source);
