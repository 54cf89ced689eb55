// The test browser's script engine, as far as the plug-in needs one: the page reading,
// writing and calling the plug-in's scriptable object (through the object's class, as
// a browser's engine does), and the one script shape the plug-in hands NPN_GetURL,
// "javascript:window.open('url','target','features')", which opens a window (said as a
// line). Any other script address is never run.
#pragma once

#include <optional>
#include <string>

#include "browser_npapi.h"

namespace tb {

struct WindowOpen {
    std::string url;
    std::string target;
    std::string features;
};

// Whether the address is a script ("javascript:", any case).
bool IsScriptAddress(const std::string& address);
// The three texts of a window.open script (UTF-8), after the address's percent escapes
// are decoded as a browser decodes them; nothing for any other script. The literals
// take \uXXXX (surrogate pairs joined), \\, \' and \" escapes.
std::optional<WindowOpen> ParseWindowOpen(const std::string& address);

// A variant as the page's lines show it: void, null, bool 1, int 5, double 2.5,
// string "text", object.
std::string DescribeVariant(const Variant& value);

// The page's script on the object; each says one line and releases what it got:
//   GET <name> -> <0|1> <value>
//   SET <name> <value> -> <0|1>
//   CALL <name> -> <0|1> <value>
// ScriptGet answers the value as described on its line (what a page would show).
std::string ScriptGet(Object* object, const std::string& name);
void ScriptSet(Object* object, const std::string& name, const Variant& value);
void ScriptCall(Object* object, const std::string& name);

}  // namespace tb
