// The threads of the test's own process by name (/proc/self/task/*/comm, at most 15
// characters), for tests that check that the library left none of its threads behind.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace km_test {

inline std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return names;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    closedir(tasks);
    return names;
}

// How many threads of the process now carry one of the names.
inline size_t CountThreadsNamed(const std::vector<std::string>& wanted)
{
    const std::vector<std::string> names = ThreadNames();
    return static_cast<size_t>(std::count_if(names.begin(), names.end(), [&](const std::string& name) {
        return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    }));
}

}  // namespace km_test
