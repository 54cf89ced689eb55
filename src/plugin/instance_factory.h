// Which instance serves which MIME type. The remote-control and version types each build
// their instance; every other type, the three announced but unserved ones included, is
// refused.
#pragma once

class GenMozPlugin;

// A new instance for the type (compared byte for byte, whole), or null when the type is
// not served. Throws std::bad_alloc when memory runs out.
GenMozPlugin* CreatePluginInstance(const char* mimeType);
