// Str library: conversion through a Windows code page (the emulation's iconv layer).
#include <climits>
#include <cstdlib>

#include "platform/text/code_page.h"
#include "platform/text/str_encode.h"
#include "platform/text/str_lib.h"

namespace {

// WideCharToMultiByte and MultiByteToWideChar take an int count, so a larger buffer is offered as
// INT_MAX units; the conversion still stops at the text's terminator.
inline int ClampSize(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

char* StrEncode(const wchar_t* text, UINT codePage, char* buffer, size_t size)
{
    if (!text)
        return nullptr;
    // A zero return from the call gives null, for example when the given buffer is too small for
    // the whole text and its terminator.
    if (buffer && size > 0)
        return WideCharToMultiByte(codePage, 0, text, -1, buffer, ClampSize(size), nullptr, nullptr) ? buffer : nullptr;
    // The measure counts the terminator, since the whole text with it is converted.
    int needed = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return nullptr;
    // needed already counts the terminator, so the untyped form gets exactly needed bytes; if the
    // second conversion fails, the block is freed and the result is null.
    char* result = static_cast<char*>(StrAlloc(static_cast<size_t>(needed), static_cast<void*>(nullptr)));
    if (result && !WideCharToMultiByte(codePage, 0, text, -1, result, needed, nullptr, nullptr)) {
        std::free(result);
        result = nullptr;
    }
    return result;
}

wchar_t* StrDecode(const char* text, UINT codePage, wchar_t* buffer, size_t size)
{
    if (!text)
        return nullptr;
    if (buffer && size > 0)
        return MultiByteToWideChar(codePage, 0, text, -1, buffer, ClampSize(size)) ? buffer : nullptr;
    int needed = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (needed <= 0)
        return nullptr;
    // The typed form reserves one unit more than needed, which already includes the terminator.
    wchar_t* result = StrAlloc(static_cast<size_t>(needed));
    if (result && !MultiByteToWideChar(codePage, 0, text, -1, result, needed)) {
        std::free(result);
        result = nullptr;
    }
    return result;
}
