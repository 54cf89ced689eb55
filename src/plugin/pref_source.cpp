/*
 * Returns the installed source when one is set, else a default built on first use and kept until
 * exit.
 */
#include "plugin/pref_source.h"

#include "plugin/xpcom_pref_source.h"

namespace {

IPrefSource* s_installed = nullptr;

}  // namespace

IPrefSource& GetPrefSource()
{
    static XpcomPrefSource browserPreferences;
    return s_installed ? *s_installed : browserPreferences;
}

void SetPrefSource(IPrefSource* source)
{
    s_installed = source;
}
