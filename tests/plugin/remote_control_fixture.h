// A remote-control instance in this process, on the test browser's side of the interface,
// started with a page's address and embed parameters as NPP_New hands them over.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "in_process_browser.h"
#include "plugin/npapi/npn.h"
#include "plugin/remote_control/km_remote_control_moz.h"

namespace plugin_test {

using Parameters = std::vector<std::pair<std::string, std::string>>;

class RemoteControlPage {
public:
    explicit RemoteControlPage(const std::string& url = "https://server/page.html")
        : m_browser("url " + url + "\n")
    {
        m_browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&m_instance));
    }
    ~RemoteControlPage()
    {
        m_plugin.reset();
        m_browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&m_instance));
        EXPECT_EQ(m_browser.browser().liveObjects(), 0u) << "every object deallocated";
        EXPECT_EQ(m_browser.browser().liveAllocations(), 0u) << "every block given back";
    }
    RemoteControlPage(const RemoteControlPage&) = delete;
    RemoteControlPage& operator=(const RemoteControlPage&) = delete;

    // The instance (of a class derived from the remote-control instance, for tests that
    // watch its hooks) with these parameters, in their order.
    template <class Instance = KMRemoteControlMoz>
    Instance& Start(const Parameters& parameters)
    {
        std::vector<char*> names, values;
        m_texts = parameters;
        for (auto& [name, value] : m_texts) {
            names.push_back(name.data());
            values.push_back(value.data());
        }
        auto plugin = std::make_unique<Instance>();
        Instance& started = *plugin;
        m_plugin = std::move(plugin);
        m_plugin->Init(&m_instance, NP_EMBED, static_cast<int16>(names.size()), names.data(), values.data());
        return started;
    }
    void Destroy() { m_plugin.reset(); }

    KMRemoteControlMoz& plugin() { return *m_plugin; }
    NPP instance() { return &m_instance; }
    tb::Browser& browser() { return m_browser.browser(); }
    NPIdentifier Id(const char* name) { return m_browser.browser().identifier(name); }

private:
    InProcessBrowser m_browser;
    NPP_t m_instance{};
    Parameters m_texts;
    std::unique_ptr<KMRemoteControlMoz> m_plugin;
};

}  // namespace plugin_test
