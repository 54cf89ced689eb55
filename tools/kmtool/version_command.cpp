// kmtool version: prints the system's version text.
#include <cstdio>

#include "base/module_info.h"
#include "command.h"

namespace {

int RunVersion(std::span<char*>)
{
    std::printf("%s\n", km::VersionText());
    return 0;
}

const KmCommand kVersion{"version", "version", RunVersion};

}  // namespace
