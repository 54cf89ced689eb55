// kmtool: runs one subcommand of the probe and exits with its status.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command.h"

namespace {

// A function-local static is built on first use. So it exists before any KmCommand constructor in
// another translation unit runs during static initialization, whatever order those run in.
std::vector<const KmCommand*>& Table()
{
    static std::vector<const KmCommand*> table;
    return table;
}

int RunHelp(std::span<char*>)
{
    std::printf("usage: kmtool COMMAND [ARGS...]\n\ncommands:\n");
    // The table is kept sorted by name, so the help lines come out in strcmp order, not in order
    // of registration.
    for (const KmCommand* command : KmCommands())
        std::printf("  %s\n", command->usage);
    return 0;
}

const KmCommand kHelp{"help", "help", RunHelp};

}  // namespace

// Every command object registers itself when it is constructed. lower_bound keeps the table in
// strcmp order. For a duplicate name, the newer entry is inserted ahead of the older one, and
// main's first-match search then runs the newer one.
KmCommand::KmCommand(const char* name_, const char* usage_, Entry entry_)
    : name(name_), usage(usage_), entry(entry_)
{
    auto& table = Table();
    auto at = std::lower_bound(table.begin(), table.end(), name_,
                               [](const KmCommand* c, const char* n) { return std::strcmp(c->name, n) < 0; });
    table.insert(at, this);
}

std::span<const KmCommand* const> KmCommands()
{
    return Table();
}

// It always returns 2, so callers can write "return KmUsageError(...)". %.*s with the view's size
// prints the text without needing a terminator.
int KmUsageError(std::string_view message)
{
    std::fprintf(stderr, "kmtool: %.*s\n", static_cast<int>(message.size()), message.data());
    return 2;
}

int main(int argc, char** argv)
{
    // With no command name, the help text goes to standard output and the exit status is 2.
    if (argc < 2)
        return RunHelp({}), 2;
    // The arguments after the command name are passed as a span. The command's own name is not
    // included.
    for (const KmCommand* command : KmCommands()) {
        if (std::strcmp(command->name, argv[1]) == 0)
            return command->entry(std::span<char*>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "kmtool: unknown command '%s' (try 'kmtool help')\n", argv[1]);
    return 2;
}
