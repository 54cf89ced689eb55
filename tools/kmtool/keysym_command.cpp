// kmtool keysym KEY...: the Windows virtual-key code that the key table gives each X
// keysym, named as X names it ("a", "F11", "KP_Begin") or as a number (0xFF61, 65).
//   kmtool keysym --all   lists every keysym that has a code.
// One line a key: "<keysym in hex> <name> <code in hex>"; code 0 means the key is dropped.
// Names come from Xlib, loaded only by this command (the probe itself needs no X
// libraries); without it, keysyms are given as numbers and named "-".
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "toolkit/gtk/keyboard_private.h"
#include "toolkit/keyboard.h"

namespace {

constexpr unsigned int kNoSymbol = 0;  // what an unknown name gives

// Xlib's keysym names: XStringToKeysym and XKeysymToString (KeySym is an unsigned long).
struct KeysymNames {
    unsigned long (*fromName)(const char*) = nullptr;
    const char* (*toName)(unsigned long) = nullptr;

    KeysymNames()
    {
        if (void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) {
            fromName = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(xlib, "XStringToKeysym"));
            toName = reinterpret_cast<const char* (*)(unsigned long)>(dlsym(xlib, "XKeysymToString"));
        }
    }
    unsigned int keysym(const char* name) const { return fromName ? static_cast<unsigned int>(fromName(name)) : 0; }
    const char* name(unsigned int keysym) const { return toName ? toName(keysym) : nullptr; }
};

const KeysymNames& Names()
{
    static const KeysymNames names;
    return names;
}

void PrintKey(unsigned int keysym, unsigned int code)
{
    const char* name = Names().name(keysym);
    std::printf("0x%X %s 0x%02X\n", keysym, name ? name : "-", code);
}

int RunKeysym(std::span<char*> args)
{
    if (args.empty())
        return KmUsageError("usage: keysym KEY... | --all");
    if (args.size() == 1 && std::strcmp(args[0], "--all") == 0) {
        for (const auto* m = Toolkit::KeyboardPrivate::begin(); m != Toolkit::KeyboardPrivate::end(); ++m)
            PrintKey(m->keysym, m->virtualKey);
        return 0;
    }
    for (char* arg : args) {
        unsigned int keysym = Names().keysym(arg);
        if (keysym == kNoSymbol) {
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(arg, &end, 0);
            if (errno != 0 || end == arg || *end != '\0' || value > 0xFFFFFFFFul) {
                std::fprintf(stderr, "kmtool: '%s' is neither a keysym name nor a number\n", arg);
                return 2;
            }
            keysym = static_cast<unsigned int>(value);
        }
        PrintKey(keysym, Toolkit::Keyboard::convert(keysym));
    }
    return 0;
}

const KmCommand kKeysym{"keysym", "keysym KEY... | --all", RunKeysym};

}  // namespace
