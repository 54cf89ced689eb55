// kmtool keysym KEY...: the Windows virtual-key code that the key table gives each X
// keysym, named as X names it ("a", "F11", "KP_Begin") or as a number (0xFF61, 65).
//   kmtool keysym --all   lists every keysym that has a code.
// One line a key: "<keysym in hex> <name> <code in hex>"; code 0 means the key is dropped.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gdk/gdk.h>

#include "command.h"
#include "toolkit/gtk/keyboard_private.h"
#include "toolkit/keyboard.h"

namespace {

constexpr unsigned int kNoSymbol = 0;  // what an unknown name gives

void PrintKey(unsigned int keysym, unsigned int code)
{
    const char* name = gdk_keyval_name(keysym);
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
        unsigned int keysym = gdk_keyval_from_name(arg);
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
