// Which instance serves which MIME type. The remote-control and version types each build
// their instance; every other type, the three announced but unserved ones included, is
// refused.
#pragma once

#include "plugin/npapi/npapi_types.h"

class GenMozPlugin;

// A new instance for the type (compared byte for byte, whole), or null when the type is
// not served. Throws std::bad_alloc (or the class library's out-of-memory exception)
// when memory runs out.
GenMozPlugin* CreatePluginInstance(const char* mimeType);

// Inside a catch block of the instance's creation: NPERR_OUT_OF_MEMORY_ERROR for
// std::bad_alloc and the class library's out-of-memory code 0x8007000E, else
// NPERR_GENERIC_ERROR. No exception leaves the browser's call.
NPError InstanceCreationError();
