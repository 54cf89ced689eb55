// ToolbarSettingsHolder: the toolbar handler's settings record, with a copy of its
// full-screen flag that any thread may read. The session's key handling, the canvas and
// the renderer ask IsInFullscreenMode off the GUI thread, while the record itself is
// read and written on the GUI thread only. Every change goes through Edit or Assign,
// which bring the copy up to date when they are done.
#pragma once

#include <atomic>

#include "toolbar/v2or_toolbar_settings.h"

class ToolbarSettingsHolder {
public:
    // A change of the record; the copy follows when the editor goes (at the end of the
    // full expression for Edit()->field = value).
    class Editor {
    public:
        explicit Editor(ToolbarSettingsHolder& holder) : m_holder(holder) {}
        Editor(const Editor&) = delete;
        Editor& operator=(const Editor&) = delete;
        ~Editor() { m_holder.Publish(); }
        V2ORToolbarSettings* operator->() { return &m_holder.m_settings; }
        V2ORToolbarSettings& operator*() { return m_holder.m_settings; }

    private:
        ToolbarSettingsHolder& m_holder;
    };

    // GUI thread.
    const V2ORToolbarSettings& Get() const { return m_settings; }
    Editor Edit() { return Editor(*this); }
    // Copies every field of settings into the record.
    void Assign(const V2ORToolbarSettings& settings)
    {
        m_settings = settings;
        Publish();
    }

    // Any thread: the record's m_bFullScreen as last changed.
    bool IsFullScreen() const { return m_bFullScreen.load(std::memory_order_acquire); }

private:
    void Publish() { m_bFullScreen.store(m_settings.m_bFullScreen, std::memory_order_release); }

    V2ORToolbarSettings m_settings;
    std::atomic<bool> m_bFullScreen{false};
};
