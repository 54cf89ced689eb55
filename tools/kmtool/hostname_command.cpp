// kmtool hostname [FORMAT]: prints GetComputerNameExW for a name format number
// (0..7; default 3, the whole host name) as UTF-8.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "platform/system/computer_name.h"
#include "platform/errors/last_error.h"
#include "wide_text.h"

namespace {

// With no argument the format is ComputerNameDnsFullyQualified. An argument must be a whole
// decimal number from 0 to 0x7FFFFFFF, and it is cast to COMPUTER_NAME_FORMAT as it stands.
// Whether a value is valid is left to GetComputerNameExW.
int RunHostname(std::span<char*> args)
{
    if (args.size() > 1)
        return KmUsageError("usage: hostname [FORMAT]");
    long format = ComputerNameDnsFullyQualified;
    if (!args.empty()) {
        char* end = nullptr;
        errno = 0;
        format = std::strtol(args[0], &end, 10);
        if (errno != 0 || end == args[0] || *end != '\0' || format < 0 || format > 0x7FFFFFFF)
            return KmUsageError("FORMAT must be a number");
    }
    wchar_t buffer[256];
    // The size is counted in wchar_t and matches the 256-element buffer.
    DWORD size = 256;
    // On failure the numeric last error and its text go to standard error, and the exit status is
    // 1.
    if (!GetComputerNameExW(static_cast<COMPUTER_NAME_FORMAT>(format), buffer, &size)) {
        std::fprintf(stderr, "kmtool: GetComputerNameExW failed: %u %s\n", static_cast<unsigned>(GetLastError()),
                     LastErrorText().c_str());
        return 1;
    }
    std::string utf8;
    // A name that cannot be converted is reported with status 1 instead of being printed in part.
    if (!WideToUtf8(buffer, utf8)) {
        std::fprintf(stderr, "kmtool: the name is not representable as UTF-8\n");
        return 1;
    }
    std::printf("%s\n", utf8.c_str());
    return 0;
}

const KmCommand kHostname{"hostname", "hostname [FORMAT]", RunHostname};

}  // namespace
