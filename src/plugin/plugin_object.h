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
