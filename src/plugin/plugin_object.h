// What the instances' scriptable objects share: the record (the object header that the
// browser keeps, then the owning instance), its life, and the answers every class
// gives. The owner is taken from the instance's pdata when the browser allocates the
// object; the instance's destructor detaches it, so an object that the page still holds
// never reaches a destroyed instance: every class function then answers false.
// Browser's main thread.
#pragma once

#include <cstddef>
#include <string>

#include "plugin/npapi/npapi_types.h"
#include "toolkit/log.h"

class GenMozPlugin;

struct PluginObject {
    NPObject header;
    GenMozPlugin* owner;
};

// allocate: a zeroed record owned by the instance's pdata (null when out of memory).
NPObject* AllocatePluginObject(NPP instance);
// deallocate: frees the record.
void DeallocatePluginObject(NPObject* object);
// invalidate: nothing to do.
void InvalidatePluginObject(NPObject* object);
// removeProperty: no property can be removed.
bool RemovePluginObjectProperty(NPObject* object, NPIdentifier name);

// The owning instance; null once it was destroyed.
GenMozPlugin* PluginObjectOwner(NPObject* object);
// The instance goes: the object forgets its owner and the instance's reference is given
// up; the pointer becomes null.
void DetachPluginObject(NPObject*& object);
// NPP_GetValue of the scriptable object: stores it with a reference for the caller;
// NPERR_GENERIC_ERROR, nothing written, when there is none.
NPError HandOutPluginObject(NPObject* object, void* value);

// The position of a known identifier in the table, or -1 (a null identifier is none).
int IdentifierIndex(NPIdentifier name, const NPIdentifier* identifiers, size_t count);

inline void SetVoid(NPVariant* variant)
{
    variant->type = NPVariantType_Void;
    variant->value.objectValue = nullptr;
}

inline void SetNull(NPVariant* variant)
{
    variant->type = NPVariantType_Null;
    variant->value.objectValue = nullptr;
}

// A string result in memory from NPN_MemAlloc, which the browser frees: the bytes, with
// a terminating NUL when asked; its length is the bytes' count. False (the result void)
// when the browser gives no memory.
bool ReturnBrowserString(const std::string& bytes, bool terminated, NPVariant* result);

// Fetches the identifiers of the names once per process (again while the browser gave
// none): the properties' and the one method's.
void GetObjectIdentifiers(const NPUTF8* const* properties, size_t count, NPIdentifier* propertyIds,
                          const NPUTF8* method, NPIdentifier* methodId);

// The class of an instance's scriptable object. Traits give the owning instance's type
// (Owner), the property names (kProperties, kPropertyCount), the method name (kMethod),
// and the property access: Get(owner, index, result) and Set(owner, index, value), each
// answering like getProperty and setProperty. The method answers null, any other name
// void; every function answers false once the owner is gone.
template <typename Traits>
class PluginObjectClass {
public:
    static NPClass* Get() { return &s_class; }

private:
    using Owner = typename Traits::Owner;

    static Owner* OwnerOf(NPObject* object) { return static_cast<Owner*>(PluginObjectOwner(object)); }
    static int PropertyIndex(NPIdentifier name) { return IdentifierIndex(name, s_properties, Traits::kPropertyCount); }
    static bool IsMethod(NPIdentifier name) { return name && name == s_method; }

    static NPObject* Allocate(NPP instance, NPClass*)
    {
        TK_TRACE_STATIC();
        GetObjectIdentifiers(Traits::kProperties, Traits::kPropertyCount, s_properties, Traits::kMethod, &s_method);
        return AllocatePluginObject(instance);
    }
    static bool HasMethod(NPObject* object, NPIdentifier name) { return OwnerOf(object) && IsMethod(name); }
    static bool Invoke(NPObject* object, NPIdentifier name, const NPVariant*, uint32, NPVariant* result)
    {
        SetVoid(result);
        if (!OwnerOf(object))
            return false;
        if (IsMethod(name))
            SetNull(result);
        return true;
    }
    static bool InvokeDefault(NPObject* object, const NPVariant*, uint32, NPVariant* result)
    {
        SetVoid(result);
        return OwnerOf(object) != nullptr;
    }
    static bool HasProperty(NPObject* object, NPIdentifier name)
    {
        return OwnerOf(object) && PropertyIndex(name) >= 0;
    }
    static bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result)
    {
        SetVoid(result);
        Owner* owner = OwnerOf(object);
        const int index = PropertyIndex(name);
        return owner && index >= 0 && Traits::Get(*owner, index, result);
    }
    static bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value)
    {
        Owner* owner = OwnerOf(object);
        const int index = PropertyIndex(name);
        return owner && index >= 0 && value && Traits::Set(*owner, index, *value);
    }

    static inline NPIdentifier s_properties[Traits::kPropertyCount] = {};
    static inline NPIdentifier s_method = nullptr;
    static inline NPClass s_class = {NP_CLASS_STRUCT_VERSION, Allocate,   DeallocatePluginObject,
                                     InvalidatePluginObject,  HasMethod,  Invoke,
                                     InvokeDefault,           HasProperty, GetProperty,
                                     SetProperty,             RemovePluginObjectProperty};
};
