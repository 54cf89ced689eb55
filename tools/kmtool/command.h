// The subcommand table of kmtool. A subcommand file defines its entry point and
// registers it with a file-scope KmCommand object:
//   static const KmCommand kPrintf{"printf", "printf [--wide] FORMAT [TYPE:VALUE...]", RunPrintf};
#pragma once

#include <span>
#include <string_view>

struct KmCommand {
    // args excludes the program and subcommand names.
    using Entry = int (*)(std::span<char*> args);

    KmCommand(const char* name, const char* usage, Entry entry);

    const char* name;
    const char* usage;
    Entry entry;
};

// All registered subcommands, sorted by name.
std::span<const KmCommand* const> KmCommands();

// Prints "kmtool: " and the message to stderr; returns the exit code 2 for usage faults.
int KmUsageError(std::string_view message);
