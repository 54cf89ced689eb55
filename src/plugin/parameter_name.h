// The instances' parameters, those of the page's embed element and those its scripts get
// and set, are named without regard to case.
#pragma once

#include <string>

#include "platform/text/string_compare.h"

inline bool ParameterNameIs(const std::wstring& name, const wchar_t* expected)
{
    return _wcsicmp(name.c_str(), expected) == 0;
}
