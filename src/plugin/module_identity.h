// What the module tells the browser about itself: the MIME description (five types, each
// "type::description;", no file extensions), the plug-in's name, and the two types that
// build an instance.
#pragma once

extern const char kMimeDescription[];
// Answered for both the name and the description.
extern const char kPluginName[];

extern const char kRemoteControlMimeType[];
extern const char kVersionMimeType[];

// The plug-in's own version, the number that ends its name.
extern const wchar_t kPluginVersion[];
