/*
 * Provides the parts the scriptable classes share. Each record is calloc'd with the
 * browser-visible NPObject header as its first member, so a header pointer and the record pointer
 * are the same address and are cast back and forth. Detaching clears the owner before the
 * instance's reference is released.
 */
#include "plugin/plugin_object.h"

#include <cstdlib>
#include <cstring>

#include "plugin/gen_moz_plugin.h"
#include "plugin/npapi/npn.h"

NPObject* AllocatePluginObject(NPP instance)
{
    auto* record = static_cast<PluginObject*>(std::calloc(1, sizeof(PluginObject)));
    if (!record)
        return nullptr;
    // A null instance gives an ownerless object, which every class function treats as gone.
    record->owner = instance ? static_cast<GenMozPlugin*>(instance->pdata) : nullptr;
    return &record->header;
}

void DeallocatePluginObject(NPObject* object)
{
    std::free(object);
}

void InvalidatePluginObject(NPObject*) {}

bool RemovePluginObjectProperty(NPObject*, NPIdentifier)
{
    return false;
}

GenMozPlugin* PluginObjectOwner(NPObject* object)
{
    return object ? reinterpret_cast<PluginObject*>(object)->owner : nullptr;
}

void DetachPluginObject(NPObject*& object)
{
    if (!object)
        return;
    // Cleared before the release so that, if the page still holds a reference, later calls find no
    // owner.
    reinterpret_cast<PluginObject*>(object)->owner = nullptr;
    NPN_ReleaseObject(object);
    object = nullptr;
}

NPError HandOutPluginObject(NPObject* object, void* value)
{
    if (!object || !value)
        return NPERR_GENERIC_ERROR;
    *static_cast<NPObject**>(value) = NPN_RetainObject(object);
    return NPERR_NO_ERROR;
}

int IdentifierIndex(NPIdentifier name, const NPIdentifier* identifiers, size_t count)
{
    if (!name)
        return -1;
    for (size_t i = 0; i < count; ++i) {
        if (identifiers[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

bool ReturnBrowserString(const std::string& bytes, bool terminated, NPVariant* result)
{
    SetVoid(result);
    const size_t size = bytes.size() + (terminated ? 1 : 0);
    // "abc" with a terminator takes 4 bytes with length 3; an empty string without one asks for 1
    // byte rather than 0.
    auto* memory = static_cast<char*>(NPN_MemAlloc(static_cast<uint32>(size ? size : 1)));
    if (!memory)
        return false;
    std::memcpy(memory, bytes.data(), bytes.size());
    if (terminated)
        memory[bytes.size()] = '\0';
    result->type = NPVariantType_String;
    result->value.stringValue.UTF8Characters = memory;
    result->value.stringValue.UTF8Length = static_cast<uint32>(bytes.size());
    return true;
}

void GetObjectIdentifiers(const NPUTF8* const* properties, size_t count, NPIdentifier* propertyIds,
                          const NPUTF8* method, NPIdentifier* methodId)
{
    // Skips the fetch only when the first property's and the method's identifiers are both set;
    // with count 0 it always fetches.
    if (count > 0 && propertyIds[0] && *methodId)
        return;
    NPN_GetStringIdentifiers(const_cast<const NPUTF8**>(properties), static_cast<int32>(count), propertyIds);
    NPN_GetStringIdentifiers(&method, 1, methodId);
}
