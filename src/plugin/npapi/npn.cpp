/*
 * Calls into the browser's table through one lookup each. Find reads the shared g_pNavigatorFuncs
 * and checks that the table exists, that its size covers the whole entry and that the entry is
 * set, and only then does the wrapper call it. Otherwise each wrapper returns its own fallback and
 * leaves its outputs alone, except NPN_GetStringIdentifiers, which nulls its array.
 */
#include "plugin/npapi/npn.h"

#include <cstddef>

// Null until set; while it is null, every wrapper takes its fallback.
NPNetscapeFuncs* g_pNavigatorFuncs = nullptr;

namespace {

// The entry of the kept table, or null when the table is missing, too short to hold it,
// or leaves it unset.
template <typename Entry>
Entry Find(Entry NPNetscapeFuncs::*member)
{
    const NPNetscapeFuncs* table = g_pNavigatorFuncs;
    if (!table)
        return nullptr;
    const auto* base = reinterpret_cast<const char*>(table);
    const auto* field = reinterpret_cast<const char*>(&(table->*member));
    // Measures the member's offset from the table's start and adds the entry's size. evaluate sits
    // at 264, so a size of 270 rejects it and a size of 272 admits it.
    if (static_cast<size_t>(field - base) + sizeof(Entry) > table->size)
        return nullptr;
    return table->*member;
}

}  // namespace

bool NPN_TableIsComplete(const NPNetscapeFuncs* table)
{
    // A table of 320 bytes passes; one of 312 lacks releasevariantvalue's last 8 bytes and fails.
    return table && table->size >= NP_TABLE_END(NPNetscapeFuncs, releasevariantvalue);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value)
{
    auto entry = Find(&NPNetscapeFuncs::getvalue);
    return entry ? entry(instance, variable, value) : NPERR_GENERIC_ERROR;
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target)
{
    auto entry = Find(&NPNetscapeFuncs::geturl);
    return entry ? entry(instance, url, target) : NPERR_GENERIC_ERROR;
}

void* NPN_MemAlloc(uint32 size)
{
    auto entry = Find(&NPNetscapeFuncs::memalloc);
    return entry ? entry(size) : nullptr;
}

void NPN_MemFree(void* pointer)
{
    if (auto entry = Find(&NPNetscapeFuncs::memfree))
        entry(pointer);
}

void NPN_GetStringIdentifiers(const NPUTF8** names, int32 nameCount, NPIdentifier* identifiers)
{
    if (auto entry = Find(&NPNetscapeFuncs::getstringidentifiers)) {
        entry(names, nameCount, identifiers);
        return;
    }
    // Nulled identifiers make GetObjectIdentifiers fetch again on a later call; a count of zero or
    // less writes nothing.
    for (int32 i = 0; i < nameCount; ++i)
        identifiers[i] = nullptr;
}

NPObject* NPN_CreateObject(NPP instance, NPClass* aClass)
{
    auto entry = Find(&NPNetscapeFuncs::createobject);
    return entry ? entry(instance, aClass) : nullptr;
}

NPObject* NPN_RetainObject(NPObject* object)
{
    auto entry = Find(&NPNetscapeFuncs::retainobject);
    return entry ? entry(object) : object;
}

void NPN_ReleaseObject(NPObject* object)
{
    if (auto entry = Find(&NPNetscapeFuncs::releaseobject))
        entry(object);
}

bool NPN_Evaluate(NPP instance, NPObject* object, NPString* script, NPVariant* result)
{
    auto entry = Find(&NPNetscapeFuncs::evaluate);
    return entry ? entry(instance, object, script, result) : false;
}

void NPN_ReleaseVariantValue(NPVariant* variant)
{
    if (auto entry = Find(&NPNetscapeFuncs::releasevariantvalue))
        entry(variant);
}
