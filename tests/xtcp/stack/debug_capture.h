// A capture of the xtcp stack's debug lines while it lives: for the stack's own tests and
// for tests above it that watch what the stack does (a close lingering, its linger cut).
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "xtcp/stack/runtime/xtcp_debug.h"

namespace stacktest {

class DebugCapture {
public:
    DebugCapture() { xtcpSetDebugCB(&DebugCapture::Sink, this); }
    ~DebugCapture() { xtcpSetDebugCB(nullptr, nullptr); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), text));
    }
    // A line that begins with prefix.
    bool Has(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.compare(0, prefix.size(), prefix) == 0; });
    }
    // A line that holds part anywhere.
    bool Contains(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    static void Sink(void* user, const char* text)
    {
        auto* self = static_cast<DebugCapture*>(user);
        std::lock_guard<std::mutex> hold(self->lock_);
        self->lines_.emplace_back(text);
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};

}  // namespace stacktest
