// Runs a shell command for the tests that check kmtool against standard tools.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/support/test_files.h"

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Single-quotes text for the shell.
inline std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs command with input on standard input; collects both outputs and the exit code.
inline CommandResult RunShell(const std::string& command, const std::string& input = std::string())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "km-run-XXXXXX").string();
    CommandResult result;
    if (!mkdtemp(pattern.data()))
        return result;
    const std::filesystem::path dir(pattern);
    std::ofstream(dir / "in", std::ios::binary) << input;
    const std::string line = "(" + command + ") <" + ShellQuote((dir / "in").string()) + " >" +
                             ShellQuote((dir / "out").string()) + " 2>" + ShellQuote((dir / "err").string());
    const int status = std::system(line.c_str());
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = test_files::ReadBytes(dir / "out");
    result.err = test_files::ReadBytes(dir / "err");
    std::filesystem::remove_all(dir);
    return result;
}
