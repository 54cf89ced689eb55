// A temporary HOME whose registry file ("~/.zelvaro/vuzerazoze.xml") this test process
// loads as the plug-in does at start-up, and reads back with `kmtool reg --home DIR
// dump` once written. The old HOME comes back at the end.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/preferences_location.h"
#include "platform/kernel/handle_table.h"
#include "platform/registry/registry.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace session_test {

class RegistryHome {
public:
    RegistryHome() : m_dir("km-registry-home")
    {
        if (const char* home = std::getenv("HOME"))
            m_oldHome = home;
        setenv("HOME", m_dir.path().c_str(), 1);
        EnsureHandleTable();
        // A registry that an earlier test of the process left loaded (the plug-in's
        // platform base, started once per process, loads the home of its day) gives way,
        // or this one would not load and its writes would go to that other home.
        Unload();
        Load();
    }
    ~RegistryHome()
    {
        Unload();
        if (m_oldHome.empty())
            unsetenv("HOME");
        else
            setenv("HOME", m_oldHome.c_str(), 1);
    }
    RegistryHome(const RegistryHome&) = delete;
    RegistryHome& operator=(const RegistryHome&) = delete;

    const std::string& path() const { return m_dir.path(); }

    // Writes the registry file, as the end of the process does, and loads it again, as
    // the next process does.
    void Restart()
    {
        Unload();
        Load();
    }
    // The registry file as kmtool reads it: one "KEY\NAME = type:value" line per value
    // (after a Restart, so everything is written).
    std::vector<std::string> Dump()
    {
        Restart();
        const CommandResult run = RunShell(ShellQuote(KMTOOL_PATH) + " reg --home " + ShellQuote(path()) + " dump");
        std::vector<std::string> lines;
        std::istringstream stream(run.out);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        if (run.exitCode != 0)
            lines.push_back("kmtool failed: " + run.err);
        return lines;
    }

private:
    void Load()
    {
        const CString main = GetPreferencesLocation(false);
        const CString backup = GetPreferencesLocation(true);
        registry_staticInit(main.GetString(), backup.GetString());
    }
    void Unload()
    {
        closeRegistry();
        registry_staticFree();
    }

    test_files::TempDir m_dir;
    std::string m_oldHome;
};

}  // namespace session_test
