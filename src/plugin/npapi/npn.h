// The browser's table, kept by NP_Initialize, and the plug-in's calls through it. Each
// call goes through an entry only when the table's size covers the entry and the entry is
// set; otherwise it fails as the comment says, so a short or sparse table never makes the
// plug-in jump through garbage. Browser's main thread only, like the table itself.
#pragma once

#include "plugin/npapi/npapi_tables.h"

// Written by NP_Initialize (before its capability checks), then only read.
extern NPNetscapeFuncs* g_pNavigatorFuncs;

// Whether the table reaches releasevariantvalue, the last entry this plug-in uses.
bool NPN_TableIsComplete(const NPNetscapeFuncs* table);

// Without the entry: NPERR_GENERIC_ERROR and nothing written.
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_GetURL(NPP instance, const char* url, const char* target);
// Without the entry: null.
void* NPN_MemAlloc(uint32 size);
// Without the entry: nothing (the memory stays the browser's).
void NPN_MemFree(void* pointer);
// Without the entry: the identifiers are set to null.
void NPN_GetStringIdentifiers(const NPUTF8** names, int32 nameCount, NPIdentifier* identifiers);
// Without the entry: null.
NPObject* NPN_CreateObject(NPP instance, NPClass* aClass);
// Without the entry: the object, its count unchanged.
NPObject* NPN_RetainObject(NPObject* object);
void NPN_ReleaseObject(NPObject* object);
// Without the entry: false and the result left as it was.
bool NPN_Evaluate(NPP instance, NPObject* object, NPString* script, NPVariant* result);
// Without the entry: nothing.
void NPN_ReleaseVariantValue(NPVariant* variant);
