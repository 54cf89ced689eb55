#include "plugin/controller/zaru_ver_oziv.h"

#include "toolkit/log.h"

ZARUVerOziv::ZARUVerOziv() = default;

ZARUVerOziv::~ZARUVerOziv() = default;

void ZARUVerOziv::Stop() {}

bool ZARUVerOziv::onSetLocation(const wchar_t* url)
{
    TK_TRACE();
    SetLocation(url, L"_self", L"");
    return true;
}
